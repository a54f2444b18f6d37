// Interviews researched from a job posting in the background of the page: each job ends by
// saving its own template and telling the user; a count of running jobs has listeners and a
// window event.
import { errorText } from '../../bridge';
import { toast } from '../../ui';
import { saveInterviewTemplate } from '../templates/templateStore';
import { generateInterviewDraftFromJobPosting, webResearch, type JobPostingInput, type ResearchTools } from './jobPosting';

export const CURATION_CHANGED_EVENT = 'interview-curation-changed';
export const CURATION_DONE_EVENT = 'interview-curation-done';

let active = 0;
const listeners = new Set<(count: number) => void>();

export function getActiveCurationCount(): number {
  return active;
}

export function subscribeCuration(listener: (count: number) => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

function changed(): void {
  for (const listener of [...listeners]) {
    try {
      listener(active);
    } catch {
      // A listener's failure is its own.
    }
  }
  try {
    window.dispatchEvent(new CustomEvent(CURATION_CHANGED_EVENT, { detail: { count: active } }));
  } catch {
    // No window (tests in plain Node).
  }
}

export function appendResearchBrief(notes: string, brief: string): string {
  if (!brief) return notes;
  const section = `---\n\n### Research brief\n\n${brief}`;
  return notes ? `${notes}\n\n${section}` : section;
}

// The job runs on; the caller goes on at once.
export function runInterviewCurationInBackground({ input, tools = webResearch }: { input: JobPostingInput; tools?: ResearchTools }): Promise<void> {
  active += 1;
  changed();
  return (async () => {
    try {
      const { draft, researchBrief } = await generateInterviewDraftFromJobPosting({ input, tools });
      const saved = saveInterviewTemplate({ ...draft, notes: appendResearchBrief(draft.notes, researchBrief) });
      toast('Interview ready', { description: `“${saved.title}”: research done. Find it under Personalized.` });
      try {
        window.dispatchEvent(new CustomEvent(CURATION_DONE_EVENT, { detail: { id: saved.id, title: saved.title } }));
      } catch {
        // No window.
      }
    } catch (reason) {
      const message = errorText(reason);
      console.warn('Interview research failed:', message);
      toast('Interview research failed', { description: message.slice(0, 140), variant: 'error' });
    } finally {
      active = Math.max(0, active - 1);
      changed();
    }
  })();
}

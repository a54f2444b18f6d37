// A page of the program for loop tests: the data layer's test page with the loop modules loaded
// over the same fresh modules, so that the runs and the question cycle land in the page's storage
// and synced settings.
import { forgetClientInstances } from '../../../backend/testing/fakeBackend';
import { newDevice, openPage, type OpenPageOptions, type TestPage } from '../../../data/testing/page';
import { blankInterviewTemplate, type InterviewTemplate } from '../../templates/templates';

import type * as RunStore from '../runStore';
import type * as Cycle from '../questionCycle';
import type * as Curate from '../curate';
import type * as Blueprints from '../blueprints';

export interface LoopsPage extends TestPage {
  runs: typeof RunStore;
  cycle: typeof Cycle;
  curate: typeof Curate;
  blueprints: typeof Blueprints;
  // The stored run list as written, or null.
  storedRuns(): unknown;
  // Waits until every synced-setting mirror this page started is written.
  settled(): Promise<void>;
}

let serial = 0;

export async function openLoopsPage(options: Partial<OpenPageOptions> = {}): Promise<LoopsPage> {
  forgetClientInstances();
  const page = await openPage({ device: options.device ?? newDevice(`loops-${++serial}`), ...options });
  const runs = await import('../runStore');
  const cycle = await import('../questionCycle');
  const curate = await import('../curate');
  const blueprints = await import('../blueprints');
  return Object.assign(page, {
    runs,
    cycle,
    curate,
    blueprints,
    storedRuns() {
      const text = page.device.storage.getItem('interview_loops_v1');
      return text === null ? null : (JSON.parse(text) as unknown);
    },
    async settled() {
      for (let i = 0; i < 3; i++) {
        await new Promise((r) => setTimeout(r, 0));
        await page.data.withWriteLock(async () => {});
      }
    },
  });
}

// A round template as curation makes it, with a model answer for each question.
export function roundTemplate(id: string, questions: string[]): InterviewTemplate {
  return {
    ...blankInterviewTemplate(),
    id,
    title: `Loop · ${id}`,
    roleLevel: 'Senior Software Engineer',
    customQuestions: questions,
    customModelAnswers: questions.map((q) => `A model answer to ${q}`),
    customQuestionCategories: questions.map(() => 'behavioral' as const),
  };
}

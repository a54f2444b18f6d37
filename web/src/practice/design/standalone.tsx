// The design workbench mounted into any element, outside the pages of the interface. Nothing in
// the program loads this module: scripts that check the built interface in the real web view
// (end-to-end tests) import it by the name the build manifest gives it. Check grades through
// the real request pipeline, as a session does. The workbench is loaded as a chunk of its own,
// as the practice page loads it, so that its style sheets come with it (an entry's own do not).
import { lazy, Suspense, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { Toaster } from '../../ui';
import type { DesignDraft, DesignSubmission } from './designAnswer';
import { evaluateDesignSubmission } from './grading';
import type { DesignVerdict } from './verdict';

const SystemDesignWorkbench = lazy(async () => ({ default: (await import('./SystemDesignWorkbench')).SystemDesignWorkbench }));

export interface MountedDesign {
  unmount(): void;
  // What the workbench reported, newest last.
  submissions: DesignSubmission[];
  drafts: (DesignDraft | null)[];
  errors: string[];
}

function Harness({ question, guideMarkdown, initialSceneJson, record }: { question: string; guideMarkdown?: string; initialSceneJson?: string; record: MountedDesign }) {
  const [verdict, setVerdict] = useState<DesignVerdict | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = (submission: DesignSubmission) => {
    record.submissions.push(submission);
    setBusy(true);
    evaluateDesignSubmission({ question, submission })
      .then(setVerdict, (error: unknown) => record.errors.push(String(error)))
      .finally(() => setBusy(false));
  };
  return (
    <div style={{ height: '100vh', padding: 8, boxSizing: 'border-box' }}>
      <Suspense fallback={null}>
        <SystemDesignWorkbench
          question={question}
          guideMarkdown={guideMarkdown}
          problemKey={0}
          initialSceneJson={initialSceneJson}
          busy={busy}
          onSubmit={submit}
          feedback={verdict}
          onDraft={(draft) => record.drafts.push(draft)}
        />
      </Suspense>
      <Toaster />
    </div>
  );
}

export function mountDesignWorkbench(element: HTMLElement, props: { question: string; guideMarkdown?: string; initialSceneJson?: string }): MountedDesign {
  const root = createRoot(element);
  const record: MountedDesign = { unmount: () => root.unmount(), submissions: [], drafts: [], errors: [] };
  root.render(<Harness {...props} record={record} />);
  return record;
}

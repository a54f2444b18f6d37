// The code runners and the code workbench outside the pages of the interface. Nothing in the
// program loads this module: scripts that check the built interface in the real web view
// (end-to-end tests and benchmarks) import it by the name the build manifest gives it.
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { CodeWorkbench } from './CodeWorkbench';
import { evaluateCodingSubmission } from './grading';
import type { WorkbenchFeedback } from './verdict';

export { runCode } from '../runners/runCode';
export { runJavaScript } from '../runners/runJavaScript';
export { preloadPython, runPython } from '../runners/runPython';
export { preloadSql, runSql } from '../runners/runSql';
export { setRuntimeLoadLimits } from '../runners/limits';

// A workbench for one question, graded as a session grades it.
function GradedWorkbench({ question }: { question: string }) {
  const [feedback, setFeedback] = useState<WorkbenchFeedback | null>(null);
  const [busy, setBusy] = useState(false);
  return (
    <CodeWorkbench
      question={question}
      busy={busy}
      feedback={feedback}
      onSubmit={(answer) => {
        setBusy(true);
        evaluateCodingSubmission({ question, ...answer })
          .then(setFeedback, (error: unknown) => console.error('Grading failed:', error))
          .finally(() => setBusy(false));
      }}
    />
  );
}

export function mountCodeWorkbench(element: HTMLElement, question: string): { unmount(): void } {
  const root = createRoot(element);
  root.render(<GradedWorkbench question={question} />);
  return { unmount: () => root.unmount() };
}

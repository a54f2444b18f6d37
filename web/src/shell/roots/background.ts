// What a routed window starts from a chunk of its own once its page is in the document (see
// mount.tsx), since nothing of it draws the first frame: the document memory (retrieval for the
// window's answers), the reference column, the review prompts, and the code runner that lesson
// cells run their code in, whose runners load when a cell that needs one is shown, or on the first
// run.
import { startDocuments } from '../../documents';
import { provideCodeRunner } from '../../tutorials';
import { startRecaps } from '../recaps/start';
import { startReferencePanel } from '../reference/start';

export function startBackground(): void {
  startDocuments();
  // The overlay's reference column and pinned strip (read when the panel draws them).
  startReferencePanel();
  startRecaps();
  provideCodeRunner(
    async (...run) => (await import('./codeRunner')).runCode(...run),
    (language) =>
      void import('./codeRunner')
        .then((runners) => runners.preloadRuntime(language))
        .catch((error: unknown) => console.error('The code runners did not load:', error)),
  );
}

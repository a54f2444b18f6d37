// What a routed window starts from a chunk of its own once its page is in the document (see
// mount.tsx), since nothing of it draws the first frame: the document memory's hooks for
// end-to-end tests, the review prompts, and the code runner that lesson cells run their code in,
// whose runners load when a cell that needs one is shown, or on the first run.
import { startDocuments } from '../../documents';
import { startRecaps } from '../../recaps';
import { provideCodeRunner } from '../../tutorials';

export function startBackground(): void {
  startDocuments();
  startRecaps();
  provideCodeRunner(
    async (...run) => (await import('./codeRunner')).runCode(...run),
    (language) =>
      void import('./codeRunner').then((runners) => runners.preloadRuntime(language)).catch((error: unknown) => console.error('The code runners did not load:', error)),
  );
}

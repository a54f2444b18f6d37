// How lesson cells run their code. The runners live with interview practice; the shell hands
// their `runCode` in with `provideCodeRunner` when the window starts, with a way to have a
// language's runtime loaded before the first run. Lesson code runs only when the reader presses
// Run, and only through that runner.
import { errorText } from '../bridge';

export type RunLanguage = 'javascript' | 'python' | 'sql';

// What every run gives back; a runner never throws.
export interface RunResult {
  ok: boolean;
  stdout: string;
  stderr: string;
  timedOut: boolean;
  durationMs: number;
}

export type CodeRunner = (language: RunLanguage, code: string) => Promise<RunResult>;
// Starts loading the runtime of a language in the background; nothing when it is loaded.
export type RuntimePreloader = (language: RunLanguage) => void;

export const NO_RUNNER_MESSAGE = 'Code cells cannot run in this window: no code runner is available.';

let runner: CodeRunner | null = null;
let preloader: RuntimePreloader | null = null;

export function provideCodeRunner(next: CodeRunner | null, preload: RuntimePreloader | null = null): void {
  runner = next;
  preloader = next ? preload : null;
}

// A cell that is shown has its languages' runtimes loading, so that its first run need not wait
// for them (JavaScript needs none).
export function preloadLessonRuntime(language: RunLanguage): void {
  if (language === 'javascript' || !preloader) return;
  try {
    preloader(language);
  } catch (error) {
    console.error('A code runtime could not start loading:', error);
  }
}

export function hasCodeRunner(): boolean {
  return runner !== null;
}

// A failure of the runner itself comes back as a failed run with its message as error output.
export async function runLessonCode(language: RunLanguage, code: string, now: () => number = () => performance.now()): Promise<RunResult> {
  const started = now();
  const failed = (message: string): RunResult => ({
    ok: false,
    stdout: '',
    stderr: message,
    timedOut: false,
    durationMs: Math.max(0, Math.round(now() - started)),
  });
  if (!runner) return failed(NO_RUNNER_MESSAGE);
  try {
    return await runner(language, code);
  } catch (error) {
    return failed(errorText(error));
  }
}

// The code runners as a chunk of their own, loaded when a lesson cell that needs a runtime is
// shown or on a cell's first run (see background.ts): through the practice feature's index,
// nothing else of that feature comes along.
export { preloadRuntime, runCode } from '../../practice';

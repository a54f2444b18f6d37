// The code runners as a chunk of their own, loaded on a lesson cell's first run (see
// background.ts): through the practice feature's index, nothing else of that feature comes along.
export { runCode } from '../../practice';

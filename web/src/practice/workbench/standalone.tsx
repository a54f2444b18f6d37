// The code runners and the code workbench outside the pages of the interface. Nothing in the
// program loads this module: scripts that check the built interface in the real web view
// (end-to-end tests and benchmarks) import it by the name the build manifest gives it.
export { runCode } from '../runners/runCode';
export { runJavaScript } from '../runners/runJavaScript';
export { preloadPython, runPython } from '../runners/runPython';
export { preloadSql, runSql } from '../runners/runSql';
export { setRuntimeLoadLimits } from '../runners/limits';

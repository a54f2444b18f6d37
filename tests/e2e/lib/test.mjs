// node:test with a time-out on every test and hook, so one that hangs (a driver that never
// answers, a window that never appears) fails after a bounded time and the next one runs.
// The runner's own --test-timeout bounds a whole file, not each test in it; hence this.
// TAVELIN_E2E_TEST_TIMEOUT (ms) sets the default; a test may pass its own `timeout`.
import * as nodeTest from 'node:test';

export const TEST_TIMEOUT = Number(process.env.TAVELIN_E2E_TEST_TIMEOUT) || 120_000;

// test(name?, options?, fn?): the options object, if any, comes before the function. Skipping
// goes through the options ({ skip: 'why' }).
function withTestTimeout(run) {
  const wrapped = (...args) => {
    const at = args.findIndex((a) => a !== null && typeof a === 'object');
    if (at >= 0) {
      args[at] = { timeout: TEST_TIMEOUT, ...args[at] };
    } else {
      const fnAt = args.findIndex((a) => typeof a === 'function');
      args.splice(fnAt >= 0 ? fnAt : args.length, 0, { timeout: TEST_TIMEOUT });
    }
    return run(...args);
  };
  return wrapped;
}

// before(fn, options?)
const withHookTimeout =
  (hook) =>
  (fn, options = {}) =>
    hook(fn, { timeout: TEST_TIMEOUT, ...options });

export const test = withTestTimeout(nodeTest.test);
export const describe = nodeTest.describe;
export const before = withHookTimeout(nodeTest.before);
export const after = withHookTimeout(nodeTest.after);
export const beforeEach = withHookTimeout(nodeTest.beforeEach);
export const afterEach = withHookTimeout(nodeTest.afterEach);

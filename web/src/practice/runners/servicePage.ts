// The page of a code runner's service: out of sight, in a web process of its own, with no bridge.
// Its address names the runtime ("?runtime=python" or "?runtime=sql"); the program hands it each
// request of the windows' pages through `window.__service.handle` and takes what it gives as the
// reply.
import { RunnerPool } from './runnerPool';
import { pythonRuntime, sqlRuntime } from './runtimeKinds';
import type { ServiceReply } from './types';

const runtime = new URLSearchParams(location.search).get('runtime');
const pool = runtime === 'python' ? new RunnerPool(pythonRuntime) : runtime === 'sql' ? new RunnerPool(sqlRuntime) : null;

const handle = (message: unknown): Promise<ServiceReply> => (pool ? pool.handle(message) : Promise.resolve({ type: 'failed', message: `no runtime "${runtime ?? ''}"` }));

Object.defineProperty(window, '__service', { value: Object.freeze({ handle }), writable: false, configurable: false });
// The program may have asked before this module ran.
window.dispatchEvent(new Event('service-ready'));

// The JavaScript runner's worker: one per run. It gets the code, runs it and replies once.
import { runInSandbox } from './jsSandbox';
import { runnerScope } from './workerScope';

runnerScope.onmessage = (event) => {
  const request = event.data;
  if (request.type !== 'run') return;
  void runInSandbox(request.code).then((output) => runnerScope.postMessage({ type: 'result', id: request.id, ...output }));
};

// The set-up most end-to-end files share: the local server in test mode, the program on it and,
// given an address, a user signed in the way a person does (lib/signIn.mjs).
//
//   let srv, run, s;
//   before(async () => {
//     ({ srv, run, s } = await startWithServer({ profile: 'mine', email: 'me@example.com' }));
//   });
//   after(async () => {
//     await run?.stop();
//     await srv?.stop();
//   });
//
// `server` goes to startServer ({env, publicDir}); `srv`, a server started already (one the test
// prepares first), is used instead and left to its owner; `env` is the program's environment on
// top of the server's address and key; `onboarded: false` signs in a user who has not been
// through onboarding; anything else (bin, args, mode) goes to startTavelin. When a step fails,
// what it started is stopped before the error is thrown, so a failed set-up leaves nothing running.
import { startServer } from './server.mjs';
import { signIn } from './signIn.mjs';
import { startTavelin } from './webdriver.mjs';

export async function startWithServer({ profile, email, onboarded = true, server = {}, srv: given, env = {}, ...program } = {}) {
  const srv = given ?? (await startServer(server));
  let run = null;
  try {
    run = await startTavelin({ ...program, profile, env: { ...srv.appEnv, ...env } });
    if (email) await signIn(run.session, srv, email, { onboarded });
    return { srv, run, s: run.session };
  } catch (err) {
    await run?.stop();
    if (!given) await srv.stop();
    throw err;
  }
}

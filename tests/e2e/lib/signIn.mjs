// Signs a user in the way a person does: the dashboard's sign-in page, the code the local server
// "mailed", then onboarding marked done. The other windows follow through shared storage.
//
//   await signIn(run.session, srv, 'ada@example.com');
export async function signIn(s, srv, email, { onboarded = true } = {}) {
  // Past onboarding on the server too, as after finishing it on any device: the program takes
  // the hosted state at every sign-in and every start with a stored session.
  if (onboarded) await markOnboarded(srv, email);
  await s.switchToLabel('dashboard');
  const input = await s.waitFor('input[type="email"]', 20_000);
  // The server keeps the last code it sent to an address (another profile's sign-in, say); the
  // one for this sign-in is the next one.
  const before = await srv.control.otp(email);
  await s.type(input, email);
  await s.click(await s.find('button[type="submit"]'));
  const deadline0 = Date.now() + 10_000;
  let code = await srv.control.waitForCode(email);
  while (code === before) {
    if (Date.now() > deadline0) throw new Error(`no new sign-in code was sent to ${email}`);
    await new Promise((r) => setTimeout(r, 50));
    code = await srv.control.waitForCode(email);
  }
  await s.waitFor('[aria-label="Sign-in code"] input');
  const cells = await s.findAll('[aria-label="Sign-in code"] input');
  for (let i = 0; i < cells.length; i++) await s.type(cells[i], code[i]);
  // Signed in: the login page goes away.
  const deadline = Date.now() + 15_000;
  while (await s.executeSync('return !!document.querySelector(\'[aria-label="Sign-in code"]\');')) {
    if (Date.now() > deadline) throw new Error(`sign-in of ${email} did not finish`);
    await new Promise((r) => setTimeout(r, 50));
  }
  // Past the first run: onboarding done and the home page's first-visit slide show seen.
  if (onboarded) await s.executeSync("localStorage.setItem('onboarding_complete_v1', '1'); localStorage.setItem('tv:how-it-works-seen-v2', '1'); return true;");
}

export async function markOnboarded(srv, email) {
  const session = await srv.control.session(email);
  await srv.control.rows('profiles', [{ id: session.user.id, email, onboarding_completed_at: new Date().toISOString() }]);
}

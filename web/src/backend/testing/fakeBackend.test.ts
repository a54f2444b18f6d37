// @vitest-environment node
// The fake hosted backend held to the local server: both run the same table of requests and
// answers (server/test/hosted_cases.mjs), so what the unit tests learn from the fake holds for
// the service it stands in for.
import { describe, expect, it } from 'vitest';
import { HOSTED_CASES, runHostedCase, type HostedStandIn } from '../../../../server/test/hosted_cases.mjs';
import { FakeBackend } from './fakeBackend';

function standIn(fake: FakeBackend): HostedStandIn {
  let links = 0;
  // The last code sent to each address, also once it is spent (as the server's control gives it).
  const sent = new Map<string, string>();
  return {
    key: fake.config.publishableKey,
    async send({ method, path, headers, body }) {
      const res = await fake.pluginFetch(new URL(path, fake.config.url), { method, headers, body });
      for (const [email, code] of fake.codes) sent.set(email, code);
      const text = await res.text();
      return { status: res.status, body: text ? JSON.parse(text) : null };
    },
    async code(email) {
      const code = sent.get(email);
      if (!code) throw new Error(`no code was sent to ${email}`);
      return code;
    },
    // The fake expires every user's tokens; the cases sign one user in at a time.
    async expireTokens() {
      fake.expireAccessTokens();
    },
    async supportToken(email) {
      const token = `support-link-${++links}`;
      fake.supportCodes.set(token, email);
      return token;
    },
  };
}

describe('the fake hosted backend answers as the local server does', () => {
  it.each(HOSTED_CASES.map((c) => [c.name, c] as const))('%s', async (_name, hostedCase) => {
    await runHostedCase(hostedCase, standIn(new FakeBackend()));
  });

  it('fails a case whose answer differs', async () => {
    const [first] = HOSTED_CASES;
    const wrong = { ...first!, steps: [{ send: { method: 'POST', path: '/auth/v1/otp', body: { email: 'ada@example.com' } }, expect: { status: 201 } }] };
    await expect(runHostedCase(wrong, standIn(new FakeBackend()))).rejects.toThrow('status 200, want 201');
  });
});

// The table of hosted-service cases (hosted_cases.mjs) against this server; the web interface's
// fake runs the same table.
import { test } from 'node:test';
import { KEY, setUpServer } from './helpers.mjs';
import { HOSTED_CASES, runHostedCase } from './hosted_cases.mjs';

const s = setUpServer();

const standIn = {
  key: KEY,
  async send({ method, path, headers, body }) {
    // Without the helper's own key: the case says which key goes.
    const res = await s.req(method, path, { headers: { apikey: null, ...headers }, body });
    const text = await res.text();
    return { status: res.status, body: text ? JSON.parse(text) : null };
  },
  code: async (email) => (await s.control('GET', `/otp?email=${encodeURIComponent(email)}`)).code,
  supportToken: async (email) => (await s.control('POST', '/magiclink', { email })).token_hash,
  expireTokens: (email) => s.control('POST', '/expire-tokens', { email }),
};

for (const hostedCase of HOSTED_CASES) {
  test(hostedCase.name, () => runHostedCase(hostedCase, standIn));
}

// Signed access tokens (JWT, HS256) and the random secrets behind codes and refresh tokens.
import { createHmac, randomBytes, randomInt, timingSafeEqual } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const b64url = (buf) => Buffer.from(buf).toString('base64url');

export function signJwt(payload, secret) {
  const header = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = b64url(JSON.stringify(payload));
  const sig = createHmac('sha256', secret).update(`${header}.${body}`).digest('base64url');
  return `${header}.${body}.${sig}`;
}

// Checks the signature and the algorithm; gives the claims or null. Expiry is the caller's
// business, so that it can tell "expired" from "forged".
export function verifyJwt(token, secret) {
  if (typeof token !== 'string') return null;
  const parts = token.split('.');
  if (parts.length !== 3) return null;
  let header;
  let claims;
  try {
    header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
    claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
  } catch {
    return null;
  }
  if (header?.alg !== 'HS256' || typeof claims !== 'object' || claims === null) return null;
  const expected = createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest();
  let given;
  try {
    given = Buffer.from(parts[2], 'base64url');
  } catch {
    return null;
  }
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) return null;
  return claims;
}

// A token derived from another one: as unpredictable as the secret, and the same every time.
export function deriveToken(secret, purpose, token) {
  return createHmac('sha256', secret).update(`${purpose}\u0000${token}`).digest('base64url');
}

export function randomToken(bytes = 32) {
  return randomBytes(bytes).toString('base64url');
}

// An 8-digit code, uniformly drawn (leading zeros allowed).
export function randomCode(digits = 8) {
  let s = '';
  for (let i = 0; i < digits; i++) s += String(randomInt(10));
  return s;
}

export function sameText(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && timingSafeEqual(x, y);
}

// The token-signing secret: a setting when given, else one generated at the first start and
// kept in the data folder (readable by the owner only). Without a data folder (test mode) it
// lives for the process only.
export function loadOrCreateSecret(config) {
  if (config.jwtSecret) {
    if (config.jwtSecret.length < 32) throw new Error('TAVELIN_SERVER_JWT_SECRET must be at least 32 characters');
    return config.jwtSecret;
  }
  if (!config.dataDir) return randomToken(48);
  const file = path.join(config.dataDir, 'jwt-secret');
  if (existsSync(file)) {
    const s = readFileSync(file, 'utf8').trim();
    if (s.length >= 32) return s;
  }
  mkdirSync(config.dataDir, { recursive: true, mode: 0o700 });
  const secret = randomToken(48);
  writeFileSync(file, `${secret}\n`, { mode: 0o600 });
  chmodSync(file, 0o600);
  return secret;
}

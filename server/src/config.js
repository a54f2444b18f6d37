// Settings of the local server: command-line flags win over environment variables, which win
// over the defaults. Everything the server needs to know at start is read here, once.
import os from 'node:os';
import path from 'node:path';

export const DEFAULT_PUBLISHABLE_KEY = 'tavelin-local-publishable-key';
export const DEFAULT_PORT = 54321;
export const APP_ORIGIN = 'tavelin://localhost';

const FLAGS = {
  '--port': 'port',
  '--host': 'host',
  '--data-dir': 'dataDir',
  '--public-dir': 'publicDir',
  '--test-mode': 'testMode',
};

export class ConfigError extends Error {}

// Limits of the sign-in service. A code dies after `codeAttempts` wrong tries; an address gets a
// new code at most every `codeIntervalSeconds`; the windows count requests per address and per
// client (the caller's network address) and answer 429 once `max` is reached.
export const DEFAULT_LIMITS = Object.freeze({
  codeAttempts: 5,
  codeIntervalSeconds: 20,
  codesPerClient: Object.freeze({ max: 30, windowSeconds: 3600 }),
  verifiesPerAddress: Object.freeze({ max: 30, windowSeconds: 3600 }),
  verifiesPerClient: Object.freeze({ max: 120, windowSeconds: 3600 }),
});

// Test mode signs many users in from one client within seconds: the per-address interval and the
// request windows are off there (a test turns them on by setting `limits`); the attempt limit stays.
export const TEST_MODE_LIMITS = Object.freeze({
  codeAttempts: DEFAULT_LIMITS.codeAttempts,
  codeIntervalSeconds: 0,
  codesPerClient: null,
  verifiesPerAddress: null,
  verifiesPerClient: null,
});

// Rows one "sync" request may carry; the client sends its changes in requests of at most this many.
export const SYNC_MAX_ROWS = 5000;
// How far ahead of the server's clock a row's `updated_at` may be.
export const SYNC_CLOCK_SKEW_MS = 5 * 60 * 1000;

function defaultDataDir(env) {
  const base = env.XDG_DATA_HOME || path.join(env.HOME || os.homedir(), '.local', 'share');
  return path.join(base, 'com.tavelin.desktop-server');
}

function intSetting(name, text, { min, max }) {
  if (text === undefined || text === '') return undefined;
  const n = Number(text);
  if (!Number.isInteger(n) || n < min || n > max) {
    throw new ConfigError(`${name} must be a whole number from ${min} to ${max}, not "${text}"`);
  }
  return n;
}

export function isLoopback(host) {
  return host === 'localhost' || host === '::1' || /^127\.\d+\.\d+\.\d+$/.test(host);
}

export function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const [flag, inline] = arg.includes('=') ? [arg.slice(0, arg.indexOf('=')), arg.slice(arg.indexOf('=') + 1)] : [arg, undefined];
    const key = FLAGS[flag];
    if (!key) throw new ConfigError(`unknown argument "${arg}"`);
    if (key === 'testMode') {
      out.testMode = true;
      continue;
    }
    const value = inline ?? argv[++i];
    if (value === undefined) throw new ConfigError(`${flag} needs a value`);
    out[key] = value;
  }
  return out;
}

// Builds the effective configuration. `args` are parsed flags, `env` the environment. Test mode
// comes only with the flag (never from an inherited environment) and needs the control secret
// that the starter chose for this run.
export function loadConfig(args = {}, env = process.env) {
  const testMode = Boolean(args.testMode);
  const host = args.host ?? env.TAVELIN_SERVER_HOST ?? '127.0.0.1';
  if (testMode && !isLoopback(host)) {
    throw new ConfigError(`test mode listens on loopback addresses only, not "${host}"`);
  }
  const controlSecret = testMode ? (env.TAVELIN_SERVER_CONTROL_SECRET ?? '') : null;
  if (testMode && controlSecret.length < 32) {
    throw new ConfigError('test mode needs TAVELIN_SERVER_CONTROL_SECRET: the secret (32 characters or more) its control routes require');
  }
  const publicHost = (env.TAVELIN_SERVER_PUBLIC_HOST ?? '').trim().toLowerCase() || null;
  const port = intSetting('the port', args.port ?? env.TAVELIN_SERVER_PORT, { min: 0, max: 65535 }) ?? DEFAULT_PORT;
  const dataDir = args.dataDir ?? (env.TAVELIN_SERVER_DATA_DIR || (testMode ? null : defaultDataDir(env)));
  const publicDir = args.publicDir ?? (env.TAVELIN_SERVER_PUBLIC_DIR || (dataDir ? path.join(dataDir, 'public') : null));
  const extraOrigins = (env.TAVELIN_SERVER_ALLOWED_ORIGINS ?? '')
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean);
  const aiBaseUrl = (env.TAVELIN_AI_BASE_URL ?? '').trim().replace(/\/+$/, '');
  if (aiBaseUrl && !/^https?:\/\//i.test(aiBaseUrl)) {
    throw new ConfigError(`TAVELIN_AI_BASE_URL must be an http:// or https:// address, not "${aiBaseUrl}"`);
  }
  return {
    testMode,
    controlSecret,
    host,
    port,
    publicHost,
    dataDir,
    publicDir,
    publishableKey: env.TAVELIN_BACKEND_KEY || DEFAULT_PUBLISHABLE_KEY,
    jwtSecret: env.TAVELIN_SERVER_JWT_SECRET || null,
    accessTokenTtl: intSetting('TAVELIN_SERVER_JWT_EXPIRY', env.TAVELIN_SERVER_JWT_EXPIRY, { min: 5, max: 7 * 86400 }) ?? 3600,
    otpTtl: intSetting('TAVELIN_SERVER_OTP_EXPIRY', env.TAVELIN_SERVER_OTP_EXPIRY, { min: 10, max: 86400 }) ?? 600,
    limits: testMode ? TEST_MODE_LIMITS : DEFAULT_LIMITS,
    refreshReuseWindowMs: 10_000,
    syncPageSize: intSetting('TAVELIN_SERVER_SYNC_PAGE_SIZE', env.TAVELIN_SERVER_SYNC_PAGE_SIZE, { min: 1, max: 100_000 }) ?? 1000,
    syncMaxRows: SYNC_MAX_ROWS,
    // Received rows are stored this many at a time, the event loop free in between.
    syncApplyBatch: 500,
    syncClockSkewMs: SYNC_CLOCK_SKEW_MS,
    allowedOrigins: [APP_ORIGIN, ...extraOrigins],
    // Largest request body taken in: a 30 s speech segment is about 3 MB, uploads a few more.
    maxBodyBytes: 32 * 1024 * 1024,
    ai: {
      baseUrl: aiBaseUrl || null,
      apiKey: env.TAVELIN_AI_API_KEY || null,
      chatModel: env.TAVELIN_AI_CHAT_MODEL || null,
      embeddingModel: env.TAVELIN_AI_EMBEDDING_MODEL || null,
      sttModel: env.TAVELIN_AI_STT_MODEL || 'whisper-1',
      ttsModel: env.TAVELIN_AI_TTS_MODEL || 'tts-1',
    },
  };
}

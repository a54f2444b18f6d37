#!/usr/bin/env node
// Starts the local server. Settings: see ../README.md. The line "listening on <url>" on standard
// output tells a starter (make run, the end-to-end helper) where it is.
import { createTavelinServer } from './app.js';
import { ConfigError, isLoopback, loadConfig, parseArgs } from './config.js';

let config;
try {
  config = loadConfig(parseArgs(process.argv.slice(2)));
} catch (err) {
  if (!(err instanceof ConfigError)) throw err;
  console.error(`tavelin-server: ${err.message}`);
  process.exit(2);
}

if (!isLoopback(config.host)) {
  console.error(`tavelin-server: warning: listening on ${config.host}, reachable from other machines`);
}

const app = createTavelinServer(config);
let url;
try {
  url = await app.listen();
} catch (err) {
  console.error(`tavelin-server: cannot listen on ${config.host}:${config.port}: ${err.message}`);
  process.exit(1);
}

const where = config.dataDir ? `data in ${config.dataDir}` : 'data in memory';
const ai = config.ai.baseUrl ? `AI provider ${config.ai.baseUrl}` : 'no AI provider (AI functions answer 503)';
console.log(`tavelin-server: ${config.testMode ? 'test mode, ' : ''}${where}, ${ai}`);
console.log(`tavelin-server: listening on ${url}`);

let stopping = false;
async function stop(signal) {
  if (stopping) return;
  stopping = true;
  try {
    await app.close();
  } finally {
    process.exit(signal === 'SIGINT' ? 130 : 0);
  }
}
process.on('SIGINT', () => stop('SIGINT'));
process.on('SIGTERM', () => stop('SIGTERM'));
// A starter that dies without stopping us (a closed pipe) must not leave us behind.
process.stdout.on('error', () => stop('EPIPE'));

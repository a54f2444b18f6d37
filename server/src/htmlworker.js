// One HTML-to-markdown conversion off the server's thread: takes {html} as its worker data and
// posts {markdown} (or {error}) back. The server ends it when it runs too long or too large.
import { parentPort, workerData } from 'node:worker_threads';
import { htmlToMarkdown } from './htmlmd.js';

try {
  parentPort.postMessage({ markdown: htmlToMarkdown(workerData.html) });
} catch (err) {
  parentPort.postMessage({ error: String(err?.message ?? err) });
}

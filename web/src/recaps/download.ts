// A conversation as a markdown file, and saving it: the program puts a page's download in the
// downloads folder and says where.
import { listen, type Unlisten } from '../bridge';
import type { Conversation, ConversationSummary } from '../data';
import { toast } from '../ui';

// How long the page waits to hear where a download went; the file is small.
export const DOWNLOAD_REPORT_MS = 30_000;

export function downloadFileName(title: string): string {
  return `${title
    .replace(/[^A-Za-z0-9]/g, '_')
    .toLowerCase()
    .slice(0, 16)}.md`;
}

function localDateTime(ms: number): string {
  return new Date(ms).toLocaleString();
}

export function conversationMarkdown(conversation: Conversation | ConversationSummary): string {
  const messages = 'messages' in conversation ? conversation.messages : [];
  const count = 'messages' in conversation ? conversation.messages.length : conversation.messageCount;
  return [
    `# ${conversation.title}`,
    '',
    `**Created:** ${localDateTime(conversation.createdAt)}`,
    `**Updated:** ${localDateTime(conversation.updatedAt)}`,
    `**Messages:** ${count}`,
    '',
    '---',
    '',
    messages.map((m) => `## ${m.role.toUpperCase()}: ${m.content}`).join('\n\n'),
  ].join('\n');
}

// Offers a text as a file; the program's shell saves it in the downloads folder. Gives the
// address the download is made from.
export function offerDownload(name: string, text: string, type = 'text/markdown', onAddress: (url: string) => void = () => {}): string {
  const url = URL.createObjectURL(new Blob([text], { type }));
  onAddress(url);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
  return url;
}

export type DownloadOutcome = { saved: string } | { failed: string };

// Offers a text as a file and gives where the program saved it, or why it could not; null when
// nothing said so in time (outside the program, say). The report is this download's by its
// address, which no other download has.
export async function downloadText(name: string, text: string, { type = 'text/markdown', timeoutMs = DOWNLOAD_REPORT_MS } = {}): Promise<DownloadOutcome | null> {
  let settle: (outcome: DownloadOutcome | null) => void = () => {};
  const outcome = new Promise<DownloadOutcome | null>((resolve) => (settle = resolve));
  // Known before the download starts, so no report can come before it.
  let address: string | null = null;
  const stops: Unlisten[] = [];
  const stop = () => stops.splice(0).forEach((un) => un());
  try {
    stops.push(await listen('download-finished', (e) => e.payload.url === address && settle({ saved: e.payload.path })));
    stops.push(await listen('download-failed', (e) => e.payload.url === address && settle({ failed: e.payload.error })));
  } catch {
    // No program to report (a plain browser): the download goes as the browser does it.
    stop();
    offerDownload(name, text, type);
    return null;
  }
  offerDownload(name, text, type, (url) => (address = url));
  const timer = setTimeout(() => settle(null), timeoutMs);
  try {
    return await outcome;
  } finally {
    clearTimeout(timer);
    stop();
  }
}

// Downloads a conversation as markdown and says where the file went.
export async function downloadConversation(conversation: Conversation | ConversationSummary): Promise<void> {
  const outcome = await downloadText(downloadFileName(conversation.title), conversationMarkdown(conversation));
  if (!outcome) return;
  if ('saved' in outcome) toast('Conversation downloaded', { description: `Saved to ${outcome.saved}` });
  else {
    console.error('Failed to download conversation:', outcome.failed);
    toast("Couldn't download the conversation", { description: outcome.failed, variant: 'error' });
  }
}

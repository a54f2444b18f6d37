// A conversation as a markdown file.
import type { Conversation, ConversationSummary } from '../../data';

export function downloadFileName(title: string): string {
  return `${title.replace(/[^A-Za-z0-9]/g, '_').toLowerCase().slice(0, 16)}.md`;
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

// Offers a text as a file; the program's shell saves it in the downloads folder.
export function offerDownload(name: string, text: string, type = 'text/markdown'): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

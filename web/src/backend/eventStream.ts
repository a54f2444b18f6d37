// Reads a streamed chat answer: server-sent event lines whose data are chat-completion pieces.

// The text piece a complete line carries, or null for comments, other fields, the end marker and
// lines that are not JSON.
export function pieceOfLine(line: string): string | null {
  const trimmed = line.trim();
  if (!trimmed || trimmed.startsWith(':') || !trimmed.startsWith('data:')) return null;
  const data = trimmed.slice('data:'.length).trim();
  if (!data || data === '[DONE]') return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(data);
  } catch {
    return null;
  }
  const content = (parsed as { choices?: Array<{ delta?: { content?: unknown } }> } | null)?.choices?.[0]?.delta?.content;
  return typeof content === 'string' && content.length > 0 ? content : null;
}

// Yields the pieces of `body` as whole lines arrive. Text is decoded incrementally, so a character
// split between two network chunks comes out whole; an unfinished last line is dropped. An aborted
// signal ends the stream quietly at the next step; a consumer that stops early cancels the body.
export async function* readChatStream(body: ReadableStream<Uint8Array>, signal?: AbortSignal): AsyncGenerator<string, void, undefined> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  let finished = false;
  try {
    for (;;) {
      if (signal?.aborted) return;
      const { done, value } = await reader.read();
      if (done) {
        finished = true;
        return;
      }
      buffer += decoder.decode(value, { stream: true });
      let end: number;
      while ((end = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        const piece = pieceOfLine(line);
        if (piece === null) continue;
        if (signal?.aborted) return;
        yield piece;
      }
    }
  } finally {
    if (!finished) await reader.cancel().catch(() => {});
    reader.releaseLock();
  }
}

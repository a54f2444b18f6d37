// Speech that was heard but could not be transcribed. It is no line of the conversation (there
// is no text to keep), but the transcript says where something was lost and why, instead of
// passing over it in silence.

export type SpeechSource = 'system' | 'mic';

export interface UntranscribedSpeech {
  // When the first of these segments came back failed.
  at: number;
  source: SpeechSource;
  reason: string;
  // How many segments in a row failed for this reason.
  count: number;
}

const KEPT = 20;
const REASON_CHARS = 200;

function shortReason(reason: string): string {
  const folded = reason.replace(/\s+/g, ' ').trim();
  const text = folded === '' ? 'the transcription failed' : folded;
  return text.length > REASON_CHARS ? `${text.slice(0, REASON_CHARS - 1)}…` : text;
}

// The list with one more failure: counted into the last entry when nothing was heard since it
// and it failed the same way, else added; the newest entries kept.
export function withUntranscribed(
  list: readonly UntranscribedSpeech[],
  failure: { at: number; source: SpeechSource; reason: string },
  lastHeardAt: number,
): UntranscribedSpeech[] {
  const reason = shortReason(failure.reason);
  const last = list.at(-1);
  if (last && last.source === failure.source && last.reason === reason && last.at >= lastHeardAt) {
    return [...list.slice(0, -1), { ...last, count: last.count + 1 }];
  }
  return [...list, { at: failure.at, source: failure.source, reason, count: 1 }].slice(-KEPT);
}

// The line the transcript shows for it.
export function untranscribedText(entry: UntranscribedSpeech): string {
  const who = entry.source === 'mic' ? 'Your speech' : 'Speech';
  const times = entry.count > 1 ? ` (${entry.count} times)` : '';
  return `${who} could not be transcribed${times}: ${entry.reason}`;
}

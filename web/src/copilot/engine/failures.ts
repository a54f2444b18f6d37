// The text of a failure as the panel shows it.
import { userFacingMessage } from '../ai/pipeline';

export function messageOf(reason: unknown): string {
  if (reason instanceof Error) return userFacingMessage(reason);
  if (typeof reason === 'string') return reason;
  return '';
}

// A request ended on purpose (listening stopped under it), not a failure to show.
export function isAbort(reason: unknown): boolean {
  return reason instanceof DOMException ? reason.name === 'AbortError' : /cancelled|aborted/i.test(messageOf(reason));
}

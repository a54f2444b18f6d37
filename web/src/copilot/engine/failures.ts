// The text of a failure as the panel shows it.
import { errorText } from '../../bridge';
import { userFacingMessage } from '../../ai';

export function messageOf(reason: unknown): string {
  return reason instanceof Error ? userFacingMessage(reason) : errorText(reason, '');
}

// A request ended on purpose (listening stopped under it), not a failure to show.
export function isAbort(reason: unknown): boolean {
  return reason instanceof DOMException ? reason.name === 'AbortError' : /cancelled|aborted/i.test(messageOf(reason));
}

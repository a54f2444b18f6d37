// Copies an answer to the system clipboard (the page's own clipboard where the program's is
// missing) and says so.
import { clipboard } from '../../bridge';
import { toast } from '../../ui';

export async function copyAnswer(text: string): Promise<void> {
  try {
    await clipboard.writeText(text);
  } catch {
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      console.warn('Copying the answer failed:', error);
      return;
    }
  }
  toast('Answer copied');
}

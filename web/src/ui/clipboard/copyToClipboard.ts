// Copies a text to the system clipboard through the program, or, without the clipboard plugin,
// through a hidden text area and the page's own copy.
import { clipboard } from '../../bridge';

export async function copyToClipboard(text: string): Promise<void> {
  try {
    await clipboard.writeText(text);
    return;
  } catch {
    // No clipboard plugin: the page's own copy.
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  try {
    document.execCommand('copy');
  } finally {
    area.remove();
  }
}

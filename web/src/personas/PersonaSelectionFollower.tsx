import { useSystemPrompts } from './useSystemPrompts';

// Keeps this window's persona in step with the stored selection, with the persona chosen on
// another device, and with a selected persona that was deleted elsewhere. Renders nothing.
export function PersonaSelectionFollower() {
  useSystemPrompts();
  return null;
}

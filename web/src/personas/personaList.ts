// The personas page's list: oldest first, narrowed by the search field.
import type { Persona } from '../data';

export function searchPersonas(personas: readonly Persona[], query: string): Persona[] {
  const q = query.trim().toLowerCase();
  const matching = q ? personas.filter((p) => p.name.toLowerCase().includes(q) || p.prompt.toLowerCase().includes(q)) : [...personas];
  return matching.sort((a, b) => a.created_at.localeCompare(b.created_at) || a.id - b.id);
}

// A stored UTC date-time ("2025-03-04 18:20:00") as a local date: "Mar 4, 2025".
export function formatStoredDate(text: string): string {
  const iso = /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}/.test(text) ? `${text.replace(' ', 'T')}Z` : text;
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
}

export function firstLines(text: string, count = 3): string {
  return text.split('\n').slice(0, count).join('\n');
}

// Using a template: the edited copy's name and text when editing, else the template's own. An
// empty text means there is nothing to use.
export function templateUse(template: { title: string; prompt: string }, edit: { name: string; prompt: string } | null): { name: string; prompt: string } | null {
  const name = edit && edit.name.trim() ? edit.name.trim() : template.title;
  const prompt = edit ? edit.prompt.trim() : template.prompt;
  if (!prompt) return null;
  return { name, prompt };
}

// The persona a template use lands on when it exists already: same name and same text.
export function existingCopy(personas: readonly Persona[], use: { name: string; prompt: string }): Persona | undefined {
  return personas.find((p) => p.name === use.name && p.prompt === use.prompt);
}

export type TemplateStatus = 'in-use' | 'adding' | 'preview';

export function templateStatus(title: string, personas: readonly Persona[], selectedId: number | null, adding: boolean): TemplateStatus {
  const selected = personas.find((p) => p.id === selectedId);
  if (selected && selected.name === title) return 'in-use';
  if (adding) return 'adding';
  return 'preview';
}

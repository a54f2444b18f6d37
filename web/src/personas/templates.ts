// The built-in persona templates: ready-made texts for common roles and scenarios, written in
// the user's voice to the assistant. They are read-only; using one copies it into a persona. The
// texts are content files (content/), checked when the program is built (templateContent.ts).
import built from 'virtual:tavelin-persona-templates';
import { DEFAULT_PERSONA_ID, type PersonaTemplate } from './templateContent';

export { DEFAULT_PERSONA_ID, type PersonaTemplate, type TemplateIcon } from './templateContent';

export const SAMPLE_SYSTEM_PROMPTS = built as readonly PersonaTemplate[];

// The distinct categories, sorted alphabetically.
export const TEMPLATE_CATEGORIES: readonly string[] = [...new Set(SAMPLE_SYSTEM_PROMPTS.map((t) => t.category))].sort();

export function findTemplate(id: string | null | undefined): PersonaTemplate | undefined {
  return SAMPLE_SYSTEM_PROMPTS.find((t) => t.id === id);
}

// The template onboarding uses: the one chosen, or the default when none (or an unknown id) is.
export function templateOrDefault(id: string | null | undefined): PersonaTemplate {
  return findTemplate(id) ?? findTemplate(DEFAULT_PERSONA_ID)!;
}

export const ALL_CATEGORIES = 'all';

// Search over title, description and category (case-insensitive), narrowed by one category.
export function filterTemplates(templates: readonly PersonaTemplate[], query: string, category: string = ALL_CATEGORIES): PersonaTemplate[] {
  const q = query.trim().toLowerCase();
  return templates.filter((t) => {
    if (category !== ALL_CATEGORIES && t.category !== category) return false;
    if (!q) return true;
    return [t.title, t.description, t.category].some((field) => field.toLowerCase().includes(q));
  });
}

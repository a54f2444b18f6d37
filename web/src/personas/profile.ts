// The user's profile: a short first-person text the assistant gets as background in every
// answer, and the structured answers of the guided dialog it can be compiled from. Both are
// synced settings, so they follow the user to every device.
import { safeLocalStorage, setSyncedItem, STORAGE_KEYS } from '../data';

export interface StructuredProfile {
  name: string;
  role: string;
  company: string;
  work: string;
  product: string;
  goals: string;
  expertise: string;
  stylePrefs: string[];
  extra: string;
}

export const STYLE_OPTIONS: readonly string[] = [
  'Concise',
  'Detailed',
  'Direct, no fluff',
  'Casual tone',
  'Formal tone',
  'Use examples',
  'Step-by-step',
  'Bullet points',
];

export const GOAL_SUGGESTIONS: readonly string[] = [
  'Help me sound confident in interviews',
  'Prep me for behavioral questions',
  'Practice system design out loud',
  'Answer technical questions fast',
  'Catch things I miss and suggest replies',
];

export const DEFAULT_USER_PROFILE =
  'I use Tavelin to take notes and get live coaching during meetings, interviews, and calls: concise talking points and clear answers I can say out loud. Keep responses short, specific, and immediately usable.';

const TEXT_FIELDS = ['name', 'role', 'company', 'work', 'product', 'goals', 'expertise', 'extra'] as const;

export function emptyProfile(): StructuredProfile {
  return { name: '', role: '', company: '', work: '', product: '', goals: '', expertise: '', stylePrefs: [], extra: '' };
}

// Stored text to a profile. Anything unreadable reads as empty, field by field: a value of the
// wrong type is left out rather than failing the whole record.
export function parseStructuredProfile(text: string | null): StructuredProfile {
  const profile = emptyProfile();
  if (!text) return profile;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return profile;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return profile;
  const record = value as Record<string, unknown>;
  for (const field of TEXT_FIELDS) {
    const v = record[field];
    if (typeof v === 'string') profile[field] = v;
  }
  if (Array.isArray(record.stylePrefs)) profile.stylePrefs = record.stylePrefs.filter((s): s is string => typeof s === 'string');
  return profile;
}

export function getUserProfile(): string {
  return safeLocalStorage.getItem(STORAGE_KEYS.USER_PROFILE) ?? '';
}

export function setUserProfile(text: string): Promise<void> {
  return setSyncedItem(STORAGE_KEYS.USER_PROFILE, text);
}

export function getStructuredProfile(): StructuredProfile {
  return parseStructuredProfile(safeLocalStorage.getItem(STORAGE_KEYS.USER_PROFILE_STRUCTURED));
}

export function setStructuredProfile(profile: StructuredProfile): Promise<void> {
  return setSyncedItem(STORAGE_KEYS.USER_PROFILE_STRUCTURED, JSON.stringify(profile));
}

export function compileProfile(profile: StructuredProfile): string {
  const t = (v: string) => v.trim();
  const name = t(profile.name);
  const role = t(profile.role);
  const company = t(profile.company);
  const identity: string[] = [];
  if (name) identity.push(`I'm ${name}`);
  if (role) identity.push(name ? `a ${role}` : `I'm a ${role}`);
  if (company) identity.push(`at ${company}`);

  const lines: string[] = [];
  if (identity.length) lines.push(`${identity.join(' ')}.`);
  const add = (label: string, value: string) => {
    if (t(value)) lines.push(`${label}${t(value)}`);
  };
  add('What I do: ', profile.work);
  add('About my product / company (ground answers in these facts; do not invent other specifics): ', profile.product);
  add('What I want from you: ', profile.goals);
  add('My background: ', profile.expertise);
  const styles = profile.stylePrefs.map(t).filter(Boolean);
  if (styles.length) lines.push(`How I like answers: ${styles.join(', ')}.`);
  add('Also good to know: ', profile.extra);
  return lines.join('\n');
}

export function hasProfileContent(profile: StructuredProfile): boolean {
  return TEXT_FIELDS.some((f) => profile[f].trim() !== '') || profile.stylePrefs.length > 0;
}

// A goal suggestion goes on its own line, once: goals that already name it (in any case) stay.
export function addGoal(goals: string, chip: string): string {
  if (goals.toLowerCase().includes(chip.toLowerCase())) return goals;
  if (!goals.trim()) return chip;
  return `${goals.replace(/\s+$/, '')}\n${chip}`;
}

export function toggleStyle(styles: readonly string[], style: string): string[] {
  return styles.includes(style) ? styles.filter((s) => s !== style) : [...styles, style];
}

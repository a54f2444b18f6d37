// The user's own interview templates and the per-template setting overrides (used for the
// built-ins), both synced settings. Everything here is synchronous over local storage and never
// throws: what cannot be read reads as empty.
import { STORAGE_KEYS, readJson, safeLocalStorage, setSyncedItem } from '../../data';
import { BUILT_IN_TEMPLATES } from './builtIn';
import {
  applySettingsPatch,
  newCustomTemplateId,
  normalizeSettingsPatch,
  normalizeTemplate,
  normalizeVoice,
  type InterviewTemplate,
  type TemplateSettingsPatch,
} from './templates';

export type OverridesMap = Record<string, TemplateSettingsPatch>;

function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

export function readUserTemplates(): InterviewTemplate[] {
  const value = readJson(STORAGE_KEYS.INTERVIEW_TEMPLATES);
  if (!Array.isArray(value)) return [];
  return value.filter((t) => isRecord(t) && typeof t.id === 'string' && t.id.trim() !== '').map((t) => normalizeTemplate(t, false));
}

function writeUserTemplates(templates: readonly InterviewTemplate[]): void {
  void setSyncedItem(STORAGE_KEYS.INTERVIEW_TEMPLATES, JSON.stringify(templates.filter((t) => !t.builtIn)));
}

// The overrides map. With no overrides stored yet, the legacy voice map of an earlier version is
// read instead and, when it holds anything, written once as the overrides map. A device that has
// neither writes nothing: an empty map stored here would be newer than the overrides made on the
// user's other devices and replace them at the next synchronisation.
export function readOverrides(): OverridesMap {
  const stored = safeLocalStorage.getItem(STORAGE_KEYS.INTERVIEW_TEMPLATE_OVERRIDES);
  if (stored !== null) {
    let value: unknown;
    try {
      value = JSON.parse(stored);
    } catch {
      return {};
    }
    if (!isRecord(value)) return {};
    const out: OverridesMap = {};
    for (const [id, patch] of Object.entries(value)) {
      if (isRecord(patch)) out[id] = normalizeSettingsPatch(patch);
    }
    return out;
  }
  const legacy = readJson(STORAGE_KEYS.INTERVIEW_VOICE_OVERRIDES);
  if (!isRecord(legacy)) return {};
  const out: OverridesMap = {};
  for (const [id, voice] of Object.entries(legacy)) out[id] = { voice: normalizeVoice(voice) };
  if (Object.keys(out).length > 0) writeOverrides(out);
  return out;
}

function writeOverrides(map: OverridesMap): void {
  void setSyncedItem(STORAGE_KEYS.INTERVIEW_TEMPLATE_OVERRIDES, JSON.stringify(map));
}

export function listInterviewTemplates(): InterviewTemplate[] {
  const overrides = readOverrides();
  const withPatch = (t: InterviewTemplate) => applySettingsPatch(t, Object.hasOwn(overrides, t.id) ? overrides[t.id] : undefined);
  return [...BUILT_IN_TEMPLATES.map((t) => withPatch({ ...t, focusAreas: [...t.focusAreas], customQuestions: [] })), ...readUserTemplates().map(withPatch)];
}

export function getInterviewTemplate(id: string): InterviewTemplate | null {
  return listInterviewTemplates().find((t) => t.id === id) ?? null;
}

export function updateInterviewTemplateSettings(id: string, patch: unknown): InterviewTemplate | null {
  const clean = normalizeSettingsPatch(patch);
  if (Object.keys(clean).length === 0) return getInterviewTemplate(id);
  if (id.startsWith('builtin-')) {
    if (!BUILT_IN_TEMPLATES.some((t) => t.id === id)) return null;
    const overrides = readOverrides();
    overrides[id] = { ...(Object.hasOwn(overrides, id) ? overrides[id] : {}), ...clean };
    writeOverrides(overrides);
    return getInterviewTemplate(id);
  }
  const templates = readUserTemplates();
  const index = templates.findIndex((t) => t.id === id);
  if (index < 0) return null;
  templates[index] = normalizeTemplate(applySettingsPatch(templates[index]!, clean), false);
  writeUserTemplates(templates);
  return getInterviewTemplate(id);
}

export function setInterviewTemplateVoice(id: string, voice: string): InterviewTemplate | null {
  return updateInterviewTemplateSettings(id, { voice });
}

// Stores a user template, keeping its id; a template without one or an edited built-in gets a
// new "custom-…" id, so saving a built-in makes the user's own copy.
export function saveInterviewTemplate(template: Partial<InterviewTemplate>): InterviewTemplate {
  const id = typeof template.id === 'string' ? template.id.trim() : '';
  const keepId = id !== '' && !id.startsWith('builtin-');
  const saved = normalizeTemplate({ ...template, id: keepId ? id : newCustomTemplateId() }, false);
  const templates = readUserTemplates();
  const index = templates.findIndex((t) => t.id === saved.id);
  if (index >= 0) templates[index] = saved;
  else templates.push(saved);
  writeUserTemplates(templates);
  return saved;
}

export function deleteInterviewTemplate(id: string): boolean {
  if (id.startsWith('builtin-')) return false;
  const templates = readUserTemplates();
  const remaining = templates.filter((t) => t.id !== id);
  if (remaining.length === templates.length) return false;
  writeUserTemplates(remaining);
  const overrides = readOverrides();
  if (Object.hasOwn(overrides, id)) {
    delete overrides[id];
    writeOverrides(overrides);
  }
  return true;
}

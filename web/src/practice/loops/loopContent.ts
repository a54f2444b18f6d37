// The loops' content files checked and put together at build time (vite/contentPlugin.js): the
// named seed lists, the table of rounds and the blueprints, each field of the right kind, every
// name pointing at something that exists, and every blueprint's rounds complete and distinct.
import { ContentProblems, isObject, type ContentFile } from '../base/contentCheck';
import { INTERVIEW_CATEGORIES } from '../templates/templates';
import { baseChain, stage, type StageEntry, type StageOverrides, type StageTables } from './stages';
import { LOOP_FAMILY_LABELS, LOOP_STAGE_KIND_LABELS, type LoopFamily, type LoopStageKind } from './types';

export type StageRef = string | (StageOverrides & { stage: string });

export interface BlueprintEntry {
  id: string;
  title: string;
  family: LoopFamily;
  level: string;
  category: string;
  roleLevel: string;
  summary: string;
  modeledOn: string;
  stages: StageRef[];
}

export interface LoopContent extends StageTables {
  blueprints: BlueprintEntry[];
}

const FILES = ['blueprints.json', 'seeds.json', 'stages.json'];
const NAME = /^[a-z][a-z0-9_]*$/;
const KINDS = Object.keys(LOOP_STAGE_KIND_LABELS) as LoopStageKind[];
const FAMILIES = LOOP_FAMILY_LABELS.map((f) => f.id);
const CATEGORIES = INTERVIEW_CATEGORIES.map((c) => c.id);
const FIELDS = [
  'kind',
  'title',
  'signal',
  'minutes',
  'questionCount',
  'difficulty',
  'answerMode',
  'codingLanguage',
  'bankCategories',
  'focusAreas',
  'interviewerNotes',
  'seeds',
];
// What a round needs once its base is under it.
const REQUIRED = FIELDS.filter((f) => f !== 'codingLanguage');
const BLUEPRINT_FIELDS = ['id', 'title', 'family', 'level', 'category', 'roleLevel', 'summary', 'modeledOn', 'stages'];

// One round's fields as written, each of its kind.
function checkFields(p: ContentProblems, where: string, entry: Record<string, unknown>, seeds: Readonly<Record<string, unknown>>): void {
  const at = (field: string) => `${where}.${field}`;
  for (const field of FIELDS) {
    const v = entry[field];
    if (v === undefined) continue;
    if (field === 'kind') p.oneOf(at(field), v, KINDS);
    else if (field === 'minutes' || field === 'questionCount') p.count(at(field), v);
    else if (field === 'difficulty') p.oneOf(at(field), v, ['easy', 'medium', 'hard']);
    else if (field === 'answerMode') p.oneOf(at(field), v, ['spoken', 'coding', 'system_design']);
    else if (field === 'codingLanguage') p.oneOf(at(field), v, ['javascript', 'python', 'sql']);
    else if (field === 'bankCategories' || field === 'focusAreas') p.texts(at(field), v);
    else if (field === 'seeds') {
      if (typeof v !== 'string' || !(v in seeds)) p.add(at(field), `names no seed list of seeds.json: ${JSON.stringify(v)}`);
    } else p.text(at(field), v);
  }
}

function checkSeeds(p: ContentProblems, raw: unknown): Record<string, string[]> {
  if (!isObject(raw)) {
    if (raw !== undefined) p.add('seeds.json', 'must hold an object of named lists');
    return {};
  }
  for (const [name, list] of Object.entries(raw)) {
    if (!NAME.test(name)) p.add(`seeds.json: "${name}"`, 'a name is lower case letters, digits and "_"');
    p.texts(`seeds.json: "${name}"`, list);
  }
  return raw as Record<string, string[]>;
}

// Following the bases from `name` comes back to it.
function inCircle(table: Record<string, StageEntry>, name: string): boolean {
  const seen = new Set<string>();
  for (let at = table[name]?.base; at !== undefined && !seen.has(at); at = table[at]?.base) {
    if (at === name) return true;
    seen.add(at);
  }
  return false;
}

function checkStages(p: ContentProblems, raw: unknown, seeds: Record<string, string[]>): Record<string, StageEntry> {
  if (!isObject(raw)) {
    if (raw !== undefined) p.add('stages.json', 'must hold an object of named rounds');
    return {};
  }
  const table = raw as Record<string, StageEntry>;
  const before = p.list.length;
  for (const [name, entry] of Object.entries(raw)) {
    const where = `stages.json: "${name}"`;
    if (!NAME.test(name)) p.add(where, 'a name is lower case letters, digits and "_"');
    if (!isObject(entry)) {
      p.add(where, 'must be an object');
      continue;
    }
    p.onlyKeys(where, entry, ['base', 'id', ...FIELDS]);
    if (entry.id !== undefined && (typeof entry.id !== 'string' || !NAME.test(entry.id))) p.add(`${where}.id`, 'a round id is lower case letters, digits and "_"');
    if (entry.base !== undefined && !(typeof entry.base === 'string' && entry.base in raw))
      p.add(`${where}.base`, `names no round of stages.json: ${JSON.stringify(entry.base)}`);
    checkFields(p, where, entry, seeds);
  }
  // Each round complete once its bases are under it; a field missing all the way down is told
  // once, at the round at the bottom.
  if (p.list.length > before) return table;
  const told = new Set<string>();
  for (const name of Object.keys(table)) {
    const chain = baseChain(table, name);
    if (!chain) {
      if (inCircle(table, name)) p.add(`stages.json: "${name}"`, 'its bases run in a circle');
      continue;
    }
    const merged: Record<string, unknown> = Object.assign({}, ...chain);
    let root = name;
    while (table[root]!.base !== undefined) root = table[root]!.base!;
    for (const field of REQUIRED) {
      if (merged[field] !== undefined || told.has(`${root}.${field}`)) continue;
      told.add(`${root}.${field}`);
      p.add(`stages.json: "${root}"`, `has no "${field}"`);
    }
  }
  return table;
}

function checkBlueprints(p: ContentProblems, raw: unknown, tables: StageTables): BlueprintEntry[] {
  if (!Array.isArray(raw)) {
    if (raw !== undefined) p.add('blueprints.json', 'must hold a list of blueprints');
    return [];
  }
  const ids = new Set<string>();
  raw.forEach((bp: unknown, i) => {
    const where = `blueprints.json: [${i}]`;
    if (!isObject(bp)) {
      p.add(where, 'must be an object');
      return;
    }
    p.onlyKeys(where, bp, BLUEPRINT_FIELDS);
    for (const field of ['id', 'title', 'level', 'roleLevel', 'summary', 'modeledOn']) p.text(`${where}.${field}`, bp[field]);
    p.oneOf(`${where}.family`, bp.family, FAMILIES);
    p.oneOf(`${where}.category`, bp.category, CATEGORIES);
    if (typeof bp.id === 'string') {
      if (ids.has(bp.id)) p.add(`${where}.id`, `"${bp.id}" is used twice`);
      ids.add(bp.id);
    }
    if (!Array.isArray(bp.stages) || bp.stages.length === 0) {
      p.add(`${where}.stages`, 'must be a list of rounds, not empty');
      return;
    }
    const roundIds = new Set<string>();
    bp.stages.forEach((ref: unknown, j) => {
      const at = `${where}.stages[${j}]`;
      const name = typeof ref === 'string' ? ref : isObject(ref) ? ref.stage : undefined;
      if (typeof name !== 'string' || !(name in tables.stages)) {
        p.add(at, `names no round of stages.json: ${JSON.stringify(name)}`);
        return;
      }
      let overrides: StageOverrides = {};
      if (isObject(ref)) {
        const { stage: _name, ...rest } = ref;
        p.onlyKeys(at, rest, FIELDS);
        checkFields(p, at, rest, tables.seeds);
        overrides = rest as StageOverrides;
      }
      const round = stage(tables, name, overrides);
      if (!round) return;
      if (roundIds.has(round.id)) p.add(at, `the round "${round.id}" comes twice in the loop`);
      roundIds.add(round.id);
    });
  });
  return raw as BlueprintEntry[];
}

export function assemble(files: readonly ContentFile[]): { content: LoopContent; problems: string[] } {
  const p = new ContentProblems();
  p.onlyFiles(files, FILES);
  const seeds = checkSeeds(p, p.json(files, 'seeds.json'));
  const stages = checkStages(p, p.json(files, 'stages.json'), seeds);
  const blueprints = checkBlueprints(p, p.json(files, 'blueprints.json'), { seeds, stages });
  return { content: { seeds, stages, blueprints }, problems: p.list };
}

// The rounds of the loops as data: one table of round defaults (content/stages.json), a round
// built on another ("base") taking its defaults and changing some, and the blueprints naming a
// round with their own changes, field by field (content/blueprints.json). A round's seed
// questions are one of the named lists of content/seeds.json.
import type { LoopStage } from './types';

export type StageFields = Omit<LoopStage, 'id' | 'seedQuestions'>;

// What a blueprint may change in a round: any field but its id, the seeds by their list's name.
export type StageOverrides = Partial<StageFields> & { seeds?: string };

export interface StageEntry extends StageOverrides {
  // The round this one is built on.
  base?: string;
  // The round's id when it is not the entry's name (a variant standing for its base's round).
  id?: string;
}

export interface StageTables {
  seeds: Readonly<Record<string, readonly string[]>>;
  stages: Readonly<Record<string, StageEntry>>;
}

// The entry `kind` and the entries it is built on, the deepest base first; null when one is
// missing or the bases run in a circle.
export function baseChain(stages: StageTables['stages'], kind: string): StageEntry[] | null {
  const chain: StageEntry[] = [];
  const seen = new Set<string>();
  for (let at: string | undefined = kind; at !== undefined; at = stages[at]?.base) {
    const entry: StageEntry | undefined = stages[at];
    if (!entry || seen.has(at)) return null;
    seen.add(at);
    chain.unshift(entry);
  }
  return chain;
}

// The round `kind` of the table with its bases' defaults under it (its id is the entry's name
// unless it says otherwise), then the overrides. Null when the table lacks it, a base or its
// seeds.
export function stage(tables: StageTables, kind: string, overrides: StageOverrides = {}): LoopStage | null {
  const chain = baseChain(tables.stages, kind);
  if (!chain) return null;
  const merged: StageEntry = Object.assign({}, ...chain, overrides);
  const { base: _base, id = kind, seeds, ...fields } = merged;
  const seedQuestions = seeds === undefined ? undefined : tables.seeds[seeds];
  if (!seedQuestions) return null;
  return { id, ...(fields as StageFields), seedQuestions };
}

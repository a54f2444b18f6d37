// The built-in loops: one hiring process per role, its rounds in the order they are sat. They are
// data (content/), checked when the program is built (loopContent.ts); each round is its entry
// of the rounds table with the blueprint's changes.
import built from 'virtual:tavelin-loops';
import type { LoopContent } from './loopContent';
import { stage as tableStage, type StageOverrides } from './stages';
import { LOOP_FAMILY_LABELS, type LoopBlueprint, type LoopFamily, type LoopStage } from './types';

const content = built as LoopContent;

// The round `kind` of the table with `overrides`; the build has checked that every round a
// blueprint names exists.
export function stage(kind: string, overrides: StageOverrides = {}): LoopStage {
  const round = tableStage(content, kind, overrides);
  if (!round) throw new Error(`The loops have no round "${kind}".`);
  return round;
}

export const LOOP_BLUEPRINTS: readonly LoopBlueprint[] = content.blueprints.map(({ stages, ...blueprint }) => ({
  ...blueprint,
  stages: stages.map((ref) => {
    if (typeof ref === 'string') return stage(ref);
    const { stage: kind, ...overrides } = ref;
    return stage(kind, overrides);
  }),
}));

export function getLoopBlueprint(id: string): LoopBlueprint | null {
  return LOOP_BLUEPRINTS.find((b) => b.id === id) ?? null;
}

export function loopBlueprintsByFamily(): Array<{ family: LoopFamily; label: string; blueprints: LoopBlueprint[] }> {
  return LOOP_FAMILY_LABELS.map(({ id, label }) => ({ family: id, label, blueprints: LOOP_BLUEPRINTS.filter((b) => b.family === id) }));
}

export function loopTotalMinutes(stages: ReadonlyArray<Pick<LoopStage, 'minutes'>>): number {
  return stages.reduce((sum, s) => sum + s.minutes, 0);
}

// "45m", "1h", "6h 30m".
export function formatLoopDuration(minutes: number): string {
  if (minutes < 60) return `${minutes}m`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? `${h}h` : `${h}h ${m}m`;
}

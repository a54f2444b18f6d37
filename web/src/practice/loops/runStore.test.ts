// @vitest-environment jsdom
// The run store over a page's storage and synced settings: rounds expiring on the clock, the
// caps, a late assessment of a round that already ran out of time, model answers dropped once a
// round is over, a write that does not fit, and listings that must not overwrite another
// device's runs before this window has pulled.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TOAST_EVENT } from '../../ui';
import { setUpLocalServer } from '../../data/testing/localServer';
import { newDevice } from '../../data/testing/page';
import { setUpScratch } from '../../data/testing/scratch';
import { signIn } from '../../data/testing/syncHelpers';
import { openLoopsPage, roundTemplate, type LoopsPage } from './testing/loopsPage';
import type { LoopRun } from './types';

const T10 = Date.UTC(2026, 4, 4, 10, 0);
const MIN = 60_000;

const pages: LoopsPage[] = [];
afterEach(async () => {
  for (const p of pages.splice(0)) {
    await p.settled();
    p.close();
  }
  vi.restoreAllMocks();
});

async function page(): Promise<LoopsPage> {
  const p = await openLoopsPage();
  pages.push(p);
  return p;
}

// A senior loop with all its rounds, its behavioural round started at 10:00 (45 minutes).
function startedRun(p: LoopsPage): LoopRun {
  const blueprint = p.blueprints.getLoopBlueprint('loop-swe-senior')!;
  const run = p.runs.createLoopRun({ blueprint, stageIds: blueprint.stages.map((s) => s.id) }, T10 - MIN)!;
  const stage = blueprint.stages.find((s) => s.id === 'behavioral')!;
  return p.runs.startLoopStage(run.id, stage, roundTemplate('behavioral', ['Tell me about a conflict.', 'A failure?']), T10)!;
}

const stageOf = (run: LoopRun | null, id = 'behavioral') => run?.stages.find((s) => s.stageId === id);

describe('rounds on the clock', () => {
  it('shows a round started at 10:00 for 45 minutes and listed at 10:50 as out of time since 10:45', async () => {
    const p = await page();
    const run = startedRun(p);
    expect(stageOf(run)).toMatchObject({ status: 'in_progress', startedAt: T10, endsAt: T10 + 45 * MIN });

    const [listed] = p.runs.listLoopRuns(T10 + 50 * MIN);
    expect(stageOf(listed!)).toMatchObject({ status: 'cancelled', cancelReason: 'time', cancelledAt: T10 + 45 * MIN, ranOutOfTime: true });
    expect(listed!.updatedAt).toBe(T10 + 50 * MIN);
    // Signed out, the expiry is written back at once.
    expect(stageOf((p.storedRuns() as LoopRun[])[0]!)).toMatchObject({ status: 'cancelled', cancelReason: 'time' });
  });

  it('expires a round at its end time exactly, and leaves one with time left alone', async () => {
    const p = await page();
    startedRun(p);
    expect(stageOf(p.runs.listLoopRuns(T10 + 45 * MIN - 1)[0]!)?.status).toBe('in_progress');
    expect(stageOf(p.runs.listLoopRuns(T10 + 45 * MIN)[0]!)?.status).toBe('cancelled');
  });

  it('keeps the newest 25 runs and the last 120 asked questions', async () => {
    const p = await page();
    const blueprint = p.blueprints.getLoopBlueprint('loop-pm')!;
    const ids = Array.from({ length: 26 }, (_, i) => p.runs.createLoopRun({ blueprint, stageIds: ['behavioral'] }, T10 + i)!.id);
    const listed = p.runs.listLoopRuns(T10 + 100);
    expect(listed).toHaveLength(25);
    expect(listed.map((r) => r.id)).toEqual(ids.slice(1).reverse());

    const asked = Array.from({ length: 121 }, (_, i) => `Question number ${i}?`);
    const merged = p.cycle.mergeAsked(asked.slice(0, 120), [asked[120]!, 'QUESTION number 5', '  ']);
    expect(merged).toHaveLength(120);
    expect(merged[0]).toBe('Question number 1?');
    expect(merged.at(-1)).toBe('Question number 120?');
  });

  it('adds the template’s questions to the asked list when a round starts, and a reset removes the verdict', async () => {
    const p = await page();
    const run = startedRun(p);
    expect(run.askedQuestions).toEqual(['Tell me about a conflict.', 'A failure?']);
    const withVerdict = p.runs.saveLoopVerdict(
      run.id,
      { decision: 'hire', headline: 'h', summary: 's', stages: [], strengths: [], gaps: [], nextSteps: [], createdAt: T10 },
      T10 + MIN,
    )!;
    expect(withVerdict.verdict?.decision).toBe('hire');
    const reset = p.runs.resetLoopStage(run.id, 'behavioral', T10 + 2 * MIN)!;
    expect(reset.verdict).toBeUndefined();
    expect(stageOf(reset)).toEqual({ stageId: 'behavioral', status: 'pending' });
    expect(p.runs.getLoopRun('missing')).toBeNull();
    expect(p.runs.resetLoopStage('missing', 'behavioral')).toBeNull();
  });
});

describe('the end of a round', () => {
  const graded = (startedAt?: number) => ({
    score: 4,
    summary: 'Clear stories with numbers.',
    resultId: 'result_1',
    answered: 2,
    ranOutOfTime: false,
    askedQuestions: ['Tell me about a conflict.', 'Tell me about a launch.'],
    startedAt,
  });

  it('keeps the graded result of a sitting whose assessment ends after a listing cancelled it for time', async () => {
    const p = await page();
    const run = startedRun(p);
    p.runs.listLoopRuns(T10 + 46 * MIN);
    const done = p.runs.completeLoopStage(run.id, 'behavioral', graded(T10), T10 + 47 * MIN);
    expect(stageOf(done)).toMatchObject({ status: 'completed', score: 4, resultId: 'result_1', answered: 2, ranOutOfTime: true, startedAt: T10 });
    expect(stageOf(done)).not.toHaveProperty('cancelReason');
    expect(done!.askedQuestions).toEqual(['Tell me about a conflict.', 'A failure?', 'Tell me about a launch.']);
    expect(stageOf(p.runs.listLoopRuns(T10 + 48 * MIN)[0]!)?.status).toBe('completed');
  });

  it('ignores an assessment of an earlier sitting, and never revives a round the user cancelled', async () => {
    const p = await page();
    const run = startedRun(p);
    const blueprint = p.blueprints.getLoopBlueprint('loop-swe-senior')!;
    const stage = blueprint.stages.find((s) => s.id === 'behavioral')!;
    // Retaken: the first sitting's assessment arrives during the second.
    p.runs.resetLoopStage(run.id, 'behavioral', T10 + 5 * MIN);
    p.runs.startLoopStage(run.id, stage, roundTemplate('behavioral', ['Q?']), T10 + 6 * MIN);
    const stale = p.runs.completeLoopStage(run.id, 'behavioral', graded(T10), T10 + 7 * MIN);
    expect(stageOf(stale)).toMatchObject({ status: 'in_progress', startedAt: T10 + 6 * MIN });

    p.runs.cancelLoopStage(run.id, 'behavioral', 'user', T10 + 8 * MIN);
    const late = p.runs.completeLoopStage(run.id, 'behavioral', graded(T10 + 6 * MIN), T10 + 9 * MIN);
    expect(stageOf(late)).toMatchObject({ status: 'cancelled', cancelReason: 'user', cancelledAt: T10 + 8 * MIN });
    expect(stageOf(late)).not.toHaveProperty('ranOutOfTime');
  });

  it('cancels for time only the sitting that timed out', async () => {
    const p = await page();
    const run = startedRun(p);
    const stage = p.blueprints.getLoopBlueprint('loop-swe-senior')!.stages.find((s) => s.id === 'behavioral')!;
    p.runs.resetLoopStage(run.id, 'behavioral', T10 + 5 * MIN);
    p.runs.startLoopStage(run.id, stage, roundTemplate('behavioral', ['Q?']), T10 + 5 * MIN);
    // The first sitting's session times out while the second one runs.
    const other = p.runs.cancelLoopStage(run.id, 'behavioral', 'time', T10 + 45 * MIN, T10);
    expect(stageOf(other)).toMatchObject({ status: 'in_progress', startedAt: T10 + 5 * MIN });
    const own = p.runs.cancelLoopStage(run.id, 'behavioral', 'time', T10 + 49 * MIN, T10 + 5 * MIN);
    expect(stageOf(own)).toMatchObject({ status: 'cancelled', cancelReason: 'time', ranOutOfTime: true, cancelledAt: T10 + 49 * MIN });
  });

  it('drops the model answers of a round once it is over, by completion, cancellation or the clock', async () => {
    const p = await page();
    const blueprint = p.blueprints.getLoopBlueprint('loop-swe-senior')!;
    const run = p.runs.createLoopRun({ blueprint, stageIds: ['behavioral', 'coding', 'hiring_manager', 'team_matching'] }, T10)!;
    for (const id of ['behavioral', 'coding', 'hiring_manager', 'team_matching']) {
      p.runs.startLoopStage(
        run.id,
        blueprint.stages.find((s) => s.id === id)!,
        roundTemplate(id, [`${id} question?`]),
        T10,
      );
    }
    p.runs.completeLoopStage(run.id, 'behavioral', graded(T10), T10 + MIN);
    p.runs.cancelLoopStage(run.id, 'coding', 'user', T10 + MIN);
    const listed = p.runs.listLoopRuns(T10 + 31 * MIN)[0]!;
    const template = (id: string) => stageOf(listed, id)?.template;
    expect(stageOf(listed, 'team_matching')?.status).toBe('cancelled');
    for (const id of ['behavioral', 'coding', 'team_matching']) {
      expect(template(id)?.customQuestions).toEqual([`${id} question?`]);
      expect(template(id)).not.toHaveProperty('customModelAnswers');
    }
    // Still being sat: the session needs them.
    expect(template('hiring_manager')?.customModelAnswers).toEqual(['A model answer to hiring_manager question?']);
    expect(JSON.stringify(p.storedRuns())).not.toContain('A model answer to behavioral');
  });

  it('says so when the runs do not fit in local storage, and keeps what was stored', async () => {
    const p = await page();
    const run = startedRun(p);
    const before = p.device.storage.getItem('interview_loops_v1');
    const toasts: string[] = [];
    window.addEventListener(TOAST_EVENT, (e) => toasts.push((e as CustomEvent<{ title: string }>).detail.title));
    vi.spyOn(p.device.storage, 'setItem').mockImplementation(() => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(p.runs.cancelLoopStage(run.id, 'behavioral', 'user', T10 + MIN)).toBeNull();
    expect(toasts).toEqual(['Couldn’t save your loop']);
    expect(p.device.storage.getItem('interview_loops_v1')).toBe(before);
  });
});

describe('listings before the first pull', () => {
  const server = setUpLocalServer();
  const scratch = setUpScratch('tavelin-loops-', pages, ['warn']);
  let n = 0;

  async function window(device: ReturnType<typeof newDevice>): Promise<LoopsPage> {
    const p = await openLoopsPage({ device, backend: server.config });
    pages.push(p);
    return p;
  }

  async function pass(p: LoopsPage): Promise<void> {
    await p.run((d) => d.runSync());
    expect(p.data.getSyncStatus().status).toBe('success');
    await p.run((d) => d.hydrateSyncedKv());
  }

  it('leaves another device’s newer runs in place, and writes the expiry once this window has pulled', async () => {
    const email = `loops${++n}@example.com`;
    const deviceA = newDevice('a', scratch.file('a.db'));
    const deviceB = newDevice('b', scratch.file('b.db'));

    const a = await window(deviceA);
    await signIn(a, server, email);
    await a.run((d) => d.startSyncedKv());
    const run = startedRun(a);
    await a.settled();
    await pass(a);

    const b1 = await window(deviceB);
    await signIn(b1, server, email);
    await b1.run((d) => d.startSyncedKv());
    await pass(b1);
    expect((b1.storedRuns() as LoopRun[])[0]?.id).toBe(run.id);
    b1.close();

    // Meanwhile the other device finishes the round and starts another one.
    await a.run(async () => {
      a.runs.completeLoopStage(
        run.id,
        'behavioral',
        { score: 5, summary: 'Great.', answered: 2, ranOutOfTime: false, askedQuestions: [], startedAt: T10 },
        T10 + 30 * MIN,
      );
    });
    await a.settled();
    await pass(a);

    // A new window on this device lists before its first pass: the expiry shows, nothing is written.
    const b2 = await window(deviceB);
    await b2.run(async (d) => {
      await b2.auth.getSession();
      expect(d.getSyncStatus().status).toBe('idle');
    });
    const stale = b2.device.storage.getItem('interview_loops_v1');
    const shown = await b2.run(() => b2.runs.listLoopRuns(T10 + 50 * MIN));
    expect(stageOf(shown[0]!)?.status).toBe('cancelled');
    await b2.settled();
    expect(b2.device.storage.getItem('interview_loops_v1')).toBe(stale);
    expect(await b2.rows('SELECT key FROM synced_kv WHERE dirty = 1')).toEqual([]);

    await b2.run((d) => d.startSyncedKv());
    await pass(b2);
    const afterPull = await b2.run(() => b2.runs.listLoopRuns(T10 + 50 * MIN));
    expect(stageOf(afterPull[0]!)).toMatchObject({ status: 'completed', score: 5 });

    // Once pulled, a listing that expires a round writes it back.
    const blueprint = b2.blueprints.getLoopBlueprint('loop-swe-senior')!;
    await b2.run(async () => {
      b2.runs.startLoopStage(
        run.id,
        blueprint.stages.find((s) => s.id === 'team_matching')!,
        roundTemplate('team_matching', ['Q?']),
        T10 + 51 * MIN,
      );
      await new Promise((r) => setTimeout(r, 0));
      b2.runs.listLoopRuns(T10 + 90 * MIN);
    });
    expect(stageOf((b2.storedRuns() as LoopRun[])[0]!, 'team_matching')).toMatchObject({ status: 'cancelled', cancelReason: 'time' });
  }, 60_000);
});

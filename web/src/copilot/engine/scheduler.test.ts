// The table-driven scheduler of the background jobs, with jobs the test controls.
import { describe, expect, it } from 'vitest';
import { ManualTimers } from '../testing/manualTimers';
import { JobScheduler, type Job, type Trigger } from './scheduler';

type Name = 'a' | 'b' | 'c';

const settle = () => new Promise((r) => setTimeout(r, 0));

function setup({ transcript = 'x'.repeat(100), wantedA = (): boolean => true, readyC = (): boolean => true } = {}) {
  const timers = new ManualTimers();
  const runs: Array<[Name, string, number]> = [];
  const release: Array<() => void> = [];
  const page = { transcript, measure: 0, hold: false };
  const job = (name: Name, chars: number, minChars: number, ready?: (m: number) => boolean): Job<Name> => ({
    name,
    chars,
    minChars,
    ready,
    run: async (t, m) => {
      runs.push([name, t, m]);
      if (page.hold) await new Promise<void>((r) => release.push(r));
    },
  });
  const triggers: Trigger<Name>[] = [
    { jobs: ['a', 'c'], delayMs: 3000, wanted: wantedA },
    { jobs: ['b'], delayMs: 4000, wanted: () => true },
  ];
  const scheduler = new JobScheduler<Name>(
    triggers,
    [job('a', 10, 5), job('b', 80, 60), job('c', 20, 5, readyC)],
    { transcript: (n) => page.transcript.slice(-n), measure: () => page.measure },
    timers,
  );
  return { timers, runs, release, page, scheduler };
}

describe('the background jobs scheduler', () => {
  it('runs each trigger’s jobs after its own wait, a newer change starting the wait again', () => {
    const { timers, runs, scheduler } = setup();
    scheduler.changed();
    timers.advance(2000);
    scheduler.changed();
    timers.advance(2999);
    expect(runs).toEqual([]);
    timers.advance(1);
    expect(runs.map((r) => r[0])).toEqual(['a', 'c']);
    timers.advance(1000);
    expect(runs.map((r) => r[0])).toEqual(['a', 'c', 'b']);
    timers.advance(60_000);
    expect(runs).toHaveLength(3);
  });

  it('hands each job the end of the transcript it reads and the measure at its start', () => {
    const { timers, runs, page, scheduler } = setup({ transcript: 'abcdefghijklmnopqrstuvwxyz0123456789' });
    page.measure = 321;
    scheduler.changed();
    timers.advance(3000);
    expect(runs).toEqual([
      ['a', 'qrstuvwxyz0123456789'.slice(-10), 321],
      ['c', 'qrstuvwxyz0123456789', 321],
    ]);
  });

  it('leaves a trigger’s wait alone when the change does not call for its jobs', () => {
    let wanted = true;
    const { timers, runs, scheduler } = setup({ wantedA: () => wanted });
    scheduler.changed();
    timers.advance(2000);
    wanted = false;
    scheduler.changed();
    timers.advance(1000);
    expect(runs.map((r) => r[0])).toEqual(['a', 'c']);
  });

  it('skips a job whose transcript is too short or whose own gate is closed', () => {
    const { timers, runs, scheduler } = setup({ transcript: 'x'.repeat(59), readyC: () => false });
    scheduler.changed();
    timers.advance(5000);
    // "b" needs 60 characters, "c" is not ready.
    expect(runs.map((r) => r[0])).toEqual(['a']);
  });

  it('drops a run asked while the same job runs', async () => {
    const { runs, release, page, scheduler } = setup();
    page.hold = true;
    const first = scheduler.run('a');
    void scheduler.run('a');
    expect(runs).toHaveLength(1);
    release.shift()!();
    await first;
    page.hold = false;
    await scheduler.run('a');
    expect(runs).toHaveLength(2);
  });

  it('runs nothing once cancelled', async () => {
    const { timers, runs, scheduler } = setup();
    scheduler.changed();
    scheduler.cancel();
    timers.advance(10_000);
    await settle();
    expect(runs).toEqual([]);
    expect(timers.count).toBe(0);
  });
});

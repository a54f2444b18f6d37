// @vitest-environment node
// The committee's call: the offline decision from the scores, the debrief it writes, the
// committee's prompt, and a model reply taken or refused.
import { describe, expect, it, vi } from 'vitest';
import type { AIStream } from '../base/ai';
import { getLoopBlueprint } from './blueprints';
import { buildVerdictUserMessage, fallbackVerdict, generateLoopVerdict, scoreBasedDecision, stageNotes } from './verdict';
import type { LoopRun, LoopStageRun } from './types';

const blueprint = getLoopBlueprint('loop-swe-senior')!;

const completed = (stageId: string, score: number, summary = `${stageId} went fine.`): LoopStageRun => ({ stageId, status: 'completed', score, summary });
const cancelled = (stageId: string, reason: 'user' | 'time'): LoopStageRun => ({ stageId, status: 'cancelled', cancelReason: reason, ranOutOfTime: reason === 'time' });

function run(stages: LoopStageRun[]): LoopRun {
  return {
    id: 'loop_1',
    blueprintId: blueprint.id,
    title: blueprint.title,
    level: blueprint.level,
    roleLevel: blueprint.roleLevel,
    createdAt: 1,
    updatedAt: 1,
    stages,
    askedQuestions: [],
  };
}

const replying = (text: string | Error): AIStream =>
  async function* () {
    if (text instanceof Error) throw text;
    yield text;
  };

describe('the offline call', () => {
  it.each([
    { scores: [5, 5, 4], cancelled: 0, decision: 'strong_hire' },
    { scores: [5, 5, 2], cancelled: 0, decision: 'lean_hire' },
    { scores: [4, 4, 3], cancelled: 1, decision: 'lean_hire' },
    { scores: [5, 5, 5], cancelled: 2, decision: 'no_hire' },
    { scores: [5, 5, 5], cancelled: 1, decision: 'hire' },
    { scores: [4, 4, 4], cancelled: 0, decision: 'hire' },
    { scores: [3, 3, 4], cancelled: 0, decision: 'lean_hire' },
    { scores: [3, 3, 3], cancelled: 0, decision: 'no_hire' },
    { scores: [4, 3, 2], cancelled: 0, decision: 'no_hire' },
    { scores: [], cancelled: 0, decision: 'no_hire' },
  ])('decides $decision for scores $scores with $cancelled cancelled', ({ scores, cancelled: c, decision }) => {
    expect(scoreBasedDecision(scores, c)).toBe(decision);
  });

  it('writes a blunt debrief from the scores', () => {
    const verdict = fallbackVerdict(
      run([
        completed('coding', 5),
        completed('system_design', 2),
        completed('behavioral', 4),
        cancelled('values_growth', 'time'),
        { stageId: 'team_matching', status: 'pending' },
      ]),
      blueprint,
      42,
    );
    expect(verdict).toMatchObject({
      decision: 'no_hire',
      level: 'Senior / Staff',
      headline: 'No hire on this loop',
      summary:
        "Committee call based on 3.7/5 average across 3 rounds. This debrief was generated offline from your round scores, so it's blunter than usual; open the individual round reports for the detail.",
      strengths: ['Coding & algorithms was a clear strength.', 'Behavioral was a clear strength.'],
      gaps: ['System design fell below the bar.', 'Values & growth produced no signal.', 'Team matching produced no signal.'],
      nextSteps: ['Re-read the report for your weakest round and rewrite one answer from scratch.', 'Retake that round only; the board lets you retake a single stage.'],
      createdAt: 42,
      offline: true,
    });
    expect(verdict.stages.map((s) => [s.title, s.score, s.note])).toEqual([
      ['Coding & algorithms', 5, 'coding went fine.'],
      ['System design', 2, 'system_design went fine.'],
      ['Behavioral', 4, 'behavioral went fine.'],
      ['Values & growth', null, 'Ran out of time, no signal from this round.'],
      ['Team matching', null, 'Not attempted.'],
    ]);

    const hired = fallbackVerdict(run([completed('coding', 5), completed('behavioral', 5)]), blueprint);
    expect(hired.headline).toBe('Strong hire · Senior Software Engineer');
    const empty = fallbackVerdict(run([cancelled('coding', 'user')]), blueprint);
    expect(empty.summary.startsWith('Committee call based on no graded rounds. ')).toBe(true);
    expect(empty.stages[0]!.note).toBe('Cancelled by the candidate, no signal from this round.');
    expect(empty.gaps).toEqual(['Coding & algorithms produced no signal.']);
  });
});

describe('asking the committee', () => {
  const sat = run([
    completed('coding', 4, 'Solid solution.'),
    { stageId: 'behavioral', status: 'completed', score: undefined, summary: '' },
    cancelled('team_matching', 'time'),
  ]);

  it('sends every round’s write-up', () => {
    expect(buildVerdictUserMessage(sat, blueprint, stageNotes(sat, blueprint))).toBe(
      [
        'Role: Senior Software Engineer (Senior / Staff)',
        `Loop: ${blueprint.summary}`,
        'Rounds completed: 1 of 3',
        '',
        'INTERVIEWER WRITE-UPS:',
        'Round 1 · Coding & algorithms [id: coding] (4/5): Solid solution.',
        'Round 2 · Behavioral [id: behavioral] (no signal): Completed.',
        'Round 3 · Team matching [id: team_matching] (no signal): Ran out of time, no signal from this round.',
        '',
        'Make the call now.',
      ].join('\n'),
    );
  });

  it('takes a usable reply with its notes, level and trimmed lists', async () => {
    const reply = JSON.stringify({
      decision: 'Lean-Hire',
      level: '',
      headline: '',
      summary: 'Coding carried it; behavioural gave nothing.',
      stages: [
        { stageId: 'coding', note: 'Clean and tested.' },
        { stageId: 'behavioral', note: '  ' },
      ],
      strengths: ['a', ' ', 'b', 'c', 'd', 'e', 'f', 'g'],
      gaps: ['x'],
      nextSteps: ['1', '2', '3', '4', '5', '6'],
    });
    const verdict = await generateLoopVerdict({ run: sat }, { stream: replying(`Here you go:\n${reply}`) });
    expect(verdict).toMatchObject({
      decision: 'lean_hire',
      level: 'Senior / Staff',
      headline: 'Lean hire · Senior Software Engineer',
      summary: 'Coding carried it; behavioural gave nothing.',
      strengths: ['a', 'b', 'c', 'd', 'e', 'f'],
      gaps: ['x'],
      nextSteps: ['1', '2', '3', '4', '5'],
    });
    expect(verdict.offline).toBeUndefined();
    expect(verdict.stages.map((s) => s.note)).toEqual(['Clean and tested.', 'Completed.', 'Ran out of time, no signal from this round.']);
  });

  it.each([
    ['an unknown decision', JSON.stringify({ decision: 'maybe', summary: 'Hmm.' })],
    ['no summary', JSON.stringify({ decision: 'hire', summary: ' ' })],
    ['prose', 'I would hire them.'],
    ['a failed call', new Error('offline')],
  ])('decides offline after %s', async (_what, reply) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const verdict = await generateLoopVerdict({ run: sat }, { stream: replying(reply) });
    // One round at 4 and one cancelled: a hire from the scores alone.
    expect(verdict).toMatchObject({ offline: true, decision: 'hire', headline: 'Hire · Senior Software Engineer' });
    vi.restoreAllMocks();
  });
});

// @vitest-environment node
// The session's rules without its screen: "Next", grades kept on turns, the time box text, the
// assessment call, the results' day range, the microphone choice and practising a result again.
import { afterEach, describe, expect, it } from 'vitest';
import type { AIRequestOptions } from '../../ai';
import { retrieveContext } from '../../documents';
import { REFERENCE_OPEN, referenceBlock, type ReferenceLibrary } from '../coaching/reference';
import { normalizeTemplate } from '../templates/templates';
import { TRANSCRIPT_HEADER, generateAssessment, referenceCategory, transcriptMessage } from './assessment';
import { buildAssessmentPrompt } from './assessmentPrompt';
import { MIC_PERMISSION_DENIED, MIC_UNAVAILABLE, appendTranscript, matchMicrophone, openMicrophone, type MicDevice, type MicEnv } from '../recording/microphone';
import { templateForResult } from '../results/practiceAgain';
import { dayRange, filterResults } from '../results/resultsFilter';
import { advance, formatTimeLeft, nextTurn, withTurn } from './sessionLogic';
import type { InterviewResult, PracticeTurn } from '../results/types';

const coded = (score: number): PracticeTurn => ({
  question: 'Two sum',
  answer: '```js\nx\n```',
  coding: { language: 'javascript', code: 'x', stdout: '1', stderr: '', verdict: { score, passed: score >= 4, feedback: 'ok' } },
});

describe('going on and keeping grades', () => {
  it('commits the draft or "(skipped)", and lets a graded answer go on as it is', () => {
    expect(nextTurn([], 0, 'Q1', '  My answer ')).toEqual({ kind: 'commit', turn: { question: 'Q1', answer: 'My answer' } });
    expect(nextTurn([], 0, 'Q1', '   ')).toEqual({ kind: 'commit', turn: { question: 'Q1', answer: '(skipped)' } });
    expect(nextTurn([coded(4)], 0, 'Two sum', '')).toEqual({ kind: 'graded', answer: '```js\nx\n```' });
  });

  it('commits an ungraded code draft with its code, and a draft without text as "(skipped)"', () => {
    const coding = { language: 'javascript', code: 'x', stdout: '', stderr: '' };
    expect(nextTurn([], 0, 'Two sum', { answer: '```javascript\nx\n```\n', coding })).toEqual({
      kind: 'commit',
      turn: { question: 'Two sum', answer: '```javascript\nx\n```', coding },
    });
    expect(nextTurn([], 0, 'Two sum', { answer: ' ', coding })).toEqual({ kind: 'commit', turn: { question: 'Two sum', answer: '(skipped)' } });
    expect(nextTurn([], 0, 'Two sum', null)).toEqual({ kind: 'commit', turn: { question: 'Two sum', answer: '(skipped)' } });
  });

  it('never keeps a hints-only verdict (score 0) on a turn', () => {
    const [hinted] = withTurn([], 0, coded(0));
    expect(hinted!.coding).not.toHaveProperty('verdict');
    expect(nextTurn([hinted!], 0, 'Two sum', 'draft')).toEqual({ kind: 'commit', turn: { question: 'Two sum', answer: 'draft' } });
    const replaced = withTurn([{ question: 'a', answer: 'b' }, hinted!], 1, coded(3));
    expect(replaced).toHaveLength(2);
    expect(replaced[1]!.coding!.verdict!.score).toBe(3);
  });

  it('gives the interviewer every answer, a graded code answer too, and writes a turn only when there is none', () => {
    const asked = [{ role: 'assistant' as const, content: 'Two sum' }];
    const graded = advance([coded(4)], asked, 0, 'Two sum', 'ignored draft');
    expect(graded.turns).toEqual([coded(4)]);
    expect(graded.history).toEqual([...asked, { role: 'user', content: '```js\nx\n```' }]);
    const typed = advance([], asked, 0, 'Two sum', ' typed ');
    expect(typed.turns).toEqual([{ question: 'Two sum', answer: 'typed' }]);
    expect(typed.history.at(-1)).toEqual({ role: 'user', content: 'typed' });
  });

  it.each([
    [0, '0:00'],
    [999, '0:01'],
    [65_000, '1:05'],
    [3_600_000, '60:00'],
  ])('shows %i ms left as %s', (ms, text) => {
    expect(formatTimeLeft(ms)).toBe(text);
  });
});

function library(calls: unknown[]): ReferenceLibrary {
  return {
    embed: async (text) => {
      calls.push(text);
      return [1];
    },
    match: async () => ({ data: [], error: null }),
  };
}

describe('the assessment call', () => {
  const spoken = normalizeTemplate({ id: 't', title: 'PM', category: 'product', roleLevel: 'Product Manager', difficulty: 'hard' });

  it('writes the transcript with the prior checks', () => {
    expect(transcriptMessage([{ question: ' Why? ', answer: ' Because. ' }, coded(2)])).toBe(
      `${TRANSCRIPT_HEADER}\n\nQ1: Why?\nA1: Because.\n  Q2: Two sum\nA2: \`\`\`js\nx\n\`\`\`\n(Prior Check/Grade: 2/5 · fail · ok)`,
    );
    expect(['product', 'finance', 'engineering'].map(referenceCategory)).toEqual(['product', 'finance', 'behavioral']);
  });

  it('grounds a spoken interview in the reference block, with memory on, and normalises the reply', async () => {
    const seen: AIRequestOptions[] = [];
    const embedded: unknown[] = [];
    const turns = [
      { question: 'Why PM?', answer: 'I like users.' },
      { question: 'A metric?', answer: '(skipped)' },
    ];
    const a = await generateAssessment(
      { template: spoken, turns },
      {
        reference: (request) => referenceBlock(request, library(embedded)),
        stream: async function* (o) {
          seen.push(o);
          yield '{"overallScore": 4, "overallSummary": "Good", "questions": [{"score": 5}]}';
        },
      },
    );
    expect(embedded).toEqual(['Why PM?\nA metric?']);
    expect(seen[0]!.userMessage.startsWith(`${REFERENCE_OPEN}\n\n## Product (PM) interview playbook`)).toBe(true);
    expect(seen[0]!.userMessage).toContain(`\n\n${TRANSCRIPT_HEADER}\n\nQ1: Why PM?`);
    expect(seen[0]).toMatchObject({ structured: true, useWeb: false });
    expect(seen[0]!.retrieve).toBe(retrieveContext);
    expect(seen[0]!.systemPrompt).toBe(buildAssessmentPrompt(spoken));
    expect(a.questions.map((q) => [q.question, q.score])).toEqual([
      ['Why PM?', 5],
      ['A metric?', 3],
    ]);
  });

  it('sends a coding interview without a reference block and falls back on a reply without JSON', async () => {
    const embedded: unknown[] = [];
    const seen: AIRequestOptions[] = [];
    const coding = normalizeTemplate({ id: 'c', title: 'Coding screen', answerMode: 'coding' });
    const a = await generateAssessment(
      { template: coding, turns: [coded(4)] },
      {
        reference: (request) => referenceBlock(request, library(embedded)),
        stream: async function* (o) {
          seen.push(o);
          yield 'Sorry, I cannot grade that.';
        },
      },
    );
    expect(embedded).toEqual([]);
    expect(seen[0]!.userMessage.startsWith(TRANSCRIPT_HEADER)).toBe(true);
    expect(a).toMatchObject({ overallScore: 3, overallSummary: 'Sorry, I cannot grade that.' });
    expect(buildAssessmentPrompt(coding)).toContain('- Editor language: the in-app code editor');
    expect(buildAssessmentPrompt(coding)).toContain('fenced code block tagged javascript');
  });

  it('picks the prompt variant by kind, with the rubric and the diagrams rule for spoken interviews', () => {
    const spokenPrompt = buildAssessmentPrompt(spoken);
    expect(spokenPrompt).toContain('- Category: product');
    expect(spokenPrompt).toContain('clear the bar for a Product Manager at hard difficulty');
    expect(spokenPrompt).toContain('Use diagrams only for true flows');
    expect(
      spokenPrompt.endsWith(
        'Include one entry in "questions" for each Q&A pair in the transcript. modelAnswer must always be present and scannable (steps/bullets; STAR numbered steps for behavioral).',
      ),
    ).toBe(true);
    expect(buildAssessmentPrompt(normalizeTemplate({ id: 'e', title: 'Backend Engineer', category: 'engineering' }))).toContain('a diagram is the default');
    const design = buildAssessmentPrompt(normalizeTemplate({ id: 'd', title: 'Design round', answerMode: 'system_design' }));
    expect(design).toContain('### 1. Requirements & scale');
    expect(design.endsWith('Include one entry in "questions" for each Q&A pair.')).toBe(true);
  });
});

describe('the results day range', () => {
  const tz = process.env.TZ;
  afterEach(() => {
    process.env.TZ = tz;
  });

  it('ends at the next midnight less 1 ms, also on the day the clocks go back', () => {
    process.env.TZ = 'Europe/Amsterdam';
    // 27 October 2024 has 25 hours there.
    const { start, end } = dayRange('2024-10-27', '2024-10-27');
    expect(end! - start! + 1).toBe(25 * 3_600_000);
    const lateThatDay = new Date(2024, 9, 27, 23, 30).getTime();
    const result = (id: string, createdAt: number) =>
      ({ id, createdAt, templateTitle: 'T', assessment: { overallSummary: '', questions: [] } }) as unknown as InterviewResult;
    expect(filterResults([result('late', lateThatDay), result('next', end! + 1)], { from: '2024-10-27', to: '2024-10-27' }).map((r) => r.id)).toEqual(['late']);
    // And 31 March 2024 has 23.
    const spring = dayRange('2024-03-31', '2024-03-31');
    expect(spring.end! - spring.start! + 1).toBe(23 * 3_600_000);
  });

  it('searches titles, summaries, questions and answers', () => {
    const r = {
      id: 'r',
      createdAt: 0,
      templateTitle: 'Backend',
      assessment: { overallSummary: 'Solid', questions: [{ question: 'Caching?', answer: 'Use Redis' }] },
    } as unknown as InterviewResult;
    expect(['backend', 'SOLID', 'caching', 'redis', 'nope'].map((query) => filterResults([r], { query }).length)).toEqual([1, 1, 1, 1, 0]);
  });
});

describe('the microphone', () => {
  const devices: MicDevice[] = [
    { kind: 'audiooutput', label: 'Speakers', deviceId: 'out' },
    { kind: 'audioinput', label: 'Monitor of Built-in Audio', deviceId: 'mon' },
    { kind: 'audioinput', label: 'Virtual_Mic', deviceId: 'virt' },
    { kind: 'audioinput', label: 'USB Headset Microphone', deviceId: 'usb' },
  ];
  it.each([
    ['virtual_mic', 'virt'],
    ['Headset', 'usb'],
    ['USB Headset Microphone (2)', 'usb'],
    ['Speakers', undefined],
    ['', undefined],
  ])('matches %j to %s', (name, id) => {
    expect(matchMicrophone(devices, name)?.deviceId).toBe(id);
  });

  function env(fail: (c: MediaStreamConstraints) => unknown = () => null, list = devices): MicEnv & { asked: MediaStreamConstraints[] } {
    const asked: MediaStreamConstraints[] = [];
    return {
      asked,
      enumerateDevices: async () => list,
      getUserMedia: async (c) => {
        asked.push(c);
        const error = fail(c);
        if (error) throw error;
        return { getTracks: () => [] } as unknown as MediaStream;
      },
    };
  }

  it('opens the chosen device raw, and the default one when that fails', async () => {
    const ok = env();
    await openMicrophone('Virtual_Mic', ok);
    expect(ok.asked).toEqual([{ audio: { autoGainControl: false, echoCancellation: false, noiseSuppression: false, deviceId: { exact: 'virt' } } }]);
    const fallback = env((c) => ((c.audio as MediaTrackConstraints).deviceId ? new Error('busy') : null));
    await openMicrophone('Virtual_Mic', fallback);
    expect(fallback.asked.at(-1)).toEqual({ audio: { autoGainControl: false, echoCancellation: false, noiseSuppression: false } });
  });

  it('asks once for access to reveal labels, and names a refusal', async () => {
    const unlabelled = env(() => null, [{ kind: 'audioinput', label: '', deviceId: 'x' }]);
    await openMicrophone('Virtual_Mic', unlabelled);
    expect(unlabelled.asked[0]).toEqual({ audio: true });
    const denied = env(() => Object.assign(new Error('no'), { name: 'NotAllowedError' }));
    await expect(openMicrophone('', denied)).rejects.toThrow(MIC_PERMISSION_DENIED);
    const broken = env(() => new Error('no device'));
    await expect(openMicrophone('', broken)).rejects.toThrow(MIC_UNAVAILABLE);
  });

  it('appends a transcript after a blank line', () => {
    expect(appendTranscript('', ' Hello ')).toBe('Hello');
    expect(appendTranscript('First part.\n', 'Second.')).toBe('First part.\n\nSecond.');
    expect(appendTranscript('Kept', '  ')).toBe('Kept');
  });
});

describe('practising a saved result again', () => {
  const saved = (templateId: string): InterviewResult => ({
    id: 'result_x_abcdef',
    templateId,
    templateTitle: 'Old title',
    createdAt: 1,
    assessment: { overallScore: 3, overallSummary: '', strengths: [], improvements: [], recommendations: [], questions: [] },
    turns: [
      { question: 'Talk', answer: 'a' },
      coded(3),
      { question: ' ', answer: '' },
      { question: 'Draw', answer: 'd', design: { elementSummary: '', sceneJson: '', hasImage: false, imageBase64: null } },
    ],
    bankQuestionIds: ['b1', 'b2'],
  });

  it('uses the template while it is listed, else rebuilds one from the questions', () => {
    expect(templateForResult(saved('builtin-cto'), [normalizeTemplate({ id: 'builtin-cto', title: 'CTO' }, true)]).title).toBe('CTO');
    expect(templateForResult(saved('custom-gone'), [])).toEqual({
      id: 'result-result_x_abcdef',
      title: 'Old title',
      category: 'general',
      mode: 'job_interview',
      roleLevel: 'Old title',
      focusAreas: [],
      difficulty: 'medium',
      voice: 'nova',
      notes: '',
      productContext: '',
      customQuestions: ['Talk', 'Two sum', 'Draw'],
      customQuestionCategories: ['behavioral', 'coding', 'system_design'],
      answerMode: 'spoken',
      bankQuestionIds: ['b1', 'b2'],
    });
  });
});

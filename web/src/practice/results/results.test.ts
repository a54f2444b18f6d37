// @vitest-environment jsdom
// Saved results (the cap of 100, a full local storage, the stored copy without design images)
// and the session written to the conversation history, over the real schema.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LimitedStorage } from '../../documents/testing/documentsPage';
import { newDevice } from '../../data/testing/page';
import { TOAST_EVENT, type ToastRecord } from '../../ui';
import { openPracticePage, type PracticePage } from '../testing/practicePage';
import type { InterviewAssessment, InterviewResult, PracticeTurn } from './types';

const pages: PracticePage[] = [];
afterEach(async () => {
  for (const p of pages.splice(0)) {
    await p.settled();
    p.close();
  }
  vi.restoreAllMocks();
});

async function open(storage?: Storage): Promise<PracticePage> {
  const device = newDevice('r');
  const page = await openPracticePage({ device: storage ? { ...device, storage: storage as never } : device });
  pages.push(page);
  return page;
}

const assessment = (n: number, extra = ''): InterviewAssessment => ({
  overallScore: 4,
  overallSummary: `Summary ${extra}`,
  strengths: [],
  improvements: [],
  recommendations: [],
  questions: Array.from({ length: n }, (_, i) => ({
    question: `Q${i}`,
    answer: `A${i}`,
    score: 4,
    strengths: [],
    improvements: [],
    modelAnswerHint: '',
    modelAnswer: '',
    designImageBase64: null,
  })),
});
const turns = (n: number): PracticeTurn[] => Array.from({ length: n }, (_, i) => ({ question: `Q${i}`, answer: `A${i}` }));

function stored(page: PracticePage): InterviewResult[] {
  return JSON.parse(page.device.storage.getItem('interview_results_v1') ?? '[]') as InterviewResult[];
}

function toasts(): ToastRecord[] {
  const seen: ToastRecord[] = [];
  window.addEventListener(TOAST_EVENT, (e) => seen.push((e as CustomEvent<ToastRecord>).detail));
  return seen;
}

describe('saved results', () => {
  it('keeps the newest 100: the 101st drops the oldest', async () => {
    const page = await open();
    const existing = Array.from({ length: 100 }, (_, i) => ({
      id: `result_old_${i}`,
      templateId: 't',
      templateTitle: 'T',
      createdAt: 1000 + i,
      assessment: assessment(1),
      turns: turns(1),
    }));
    page.device.storage.setItem('interview_results_v1', JSON.stringify(existing));
    const saved = page.results.saveInterviewResult({
      templateId: 'builtin-cto',
      templateTitle: 'CTO',
      assessment: assessment(2),
      turns: turns(2),
      bankQuestionIds: ['b1', 'b2', 'b3'],
    });
    expect(saved.id).toMatch(/^result_[0-9a-z]+_[0-9a-z]{6}$/);
    expect(saved.bankQuestionIds).toEqual(['b1', 'b2']);
    const list = page.results.listInterviewResults();
    expect(list).toHaveLength(100);
    expect(list[0]!.id).toBe(saved.id);
    expect(list.map((r) => r.id)).not.toContain('result_old_0');
    expect(list.at(-1)!.id).toBe('result_old_1');
    await page.settled();
    const [row] = await page.rows<{ value: string }>("SELECT value FROM synced_kv WHERE key = 'interview_results_v1'");
    expect(JSON.parse(row!.value)).toHaveLength(100);
  });

  it('keeps what each question was asked as, one per turn, and reads an unknown one as behavioural', async () => {
    const page = await open();
    const saved = page.results.saveInterviewResult({
      templateId: 't',
      templateTitle: 'T',
      assessment: assessment(2),
      turns: turns(2),
      questionCategories: ['coding', 'system_design', 'technical'],
    });
    expect(page.results.getInterviewResult(saved.id)!.questionCategories).toEqual(['coding', 'system_design']);
    page.device.storage.setItem('interview_results_v1', JSON.stringify([{ ...saved, questionCategories: ['coding', 'spoken', 7] }]));
    expect(page.results.getInterviewResult(saved.id)!.questionCategories).toEqual(['coding', 'behavioral', 'behavioral']);
  });

  it('stores design turns without their scene or image, and reads back what it stored', async () => {
    const page = await open();
    const designTurn: PracticeTurn = {
      question: 'Design a feed',
      answer: '### System design diagram',
      design: { elementSummary: 'LB -> API', sceneJson: '{"elements":[1,2,3]}', hasImage: true, imageBase64: 'iVBORw0KGgo'.repeat(100) },
    };
    const a = assessment(1);
    a.questions[0]!.designImageBase64 = 'iVBORw0KGgo';
    const saved = page.results.saveInterviewResult({ templateId: 't', templateTitle: 'Design', assessment: a, turns: [designTurn] });
    expect(saved.turns[0]!.design).toEqual({ elementSummary: 'LB -> API', sceneJson: '', hasImage: true, imageBase64: null });
    expect(saved.assessment.questions[0]!.designImageBase64).toBeNull();
    expect(page.results.getInterviewResult(saved.id)).toEqual(saved);
    // What the session holds is left as it was.
    expect(designTurn.design!.sceneJson).toBe('{"elements":[1,2,3]}');
  });

  it('drops the oldest results until a new one fits a full storage, and says so when it cannot fit at all', async () => {
    const limit = 60_000;
    const storage = new LimitedStorage(limit);
    const page = await open(storage);
    const big = (i: number) => ({
      id: `result_b_${i}`,
      templateId: 't',
      templateTitle: 'T',
      createdAt: 1000 + i,
      assessment: assessment(1, 'x'.repeat(9000)),
      turns: turns(1),
    });
    storage.setItem('interview_results_v1', JSON.stringify([5, 4, 3, 2, 1].map(big)));
    const seen = toasts();

    const saved = page.results.saveInterviewResult({ templateId: 't', templateTitle: 'New', assessment: assessment(1, 'y'.repeat(29_000)), turns: turns(1) });
    const ids = stored(page).map((r) => r.id);
    expect(ids[0]).toBe(saved.id);
    expect(ids).toEqual([saved.id, 'result_b_5', 'result_b_4', 'result_b_3']);
    expect(seen).toEqual([]);

    const before = storage.getItem('interview_results_v1');
    page.results.saveInterviewResult({ templateId: 't', templateTitle: 'Huge', assessment: assessment(1, 'z'.repeat(limit)), turns: turns(1) });
    expect(storage.getItem('interview_results_v1')).toBe(before);
    expect(seen.map((t) => [t.title, t.variant])).toEqual([['Couldn’t save this result', 'error']]);
  });

  it('deletes by id and writes nothing for an empty list', async () => {
    const page = await open();
    const a = page.results.saveInterviewResult({ templateId: 't', templateTitle: 'A', assessment: assessment(1), turns: turns(1) });
    const b = page.results.saveInterviewResult({ templateId: 't', templateTitle: 'B', assessment: assessment(1), turns: turns(1) });
    const c = page.results.saveInterviewResult({ templateId: 't', templateTitle: 'C', assessment: assessment(1), turns: turns(1) });
    const text = page.device.storage.getItem('interview_results_v1');
    page.results.deleteInterviewResults([]);
    expect(page.device.storage.getItem('interview_results_v1')).toBe(text);
    page.results.deleteInterviewResults([a.id, c.id]);
    expect(page.results.listInterviewResults().map((r) => r.id)).toEqual([b.id]);
    page.results.deleteInterviewResult(b.id);
    expect(page.results.listInterviewResults()).toEqual([]);
    page.device.storage.setItem('interview_results_v1', '{oops');
    expect(page.results.listInterviewResults()).toEqual([]);
  });
});

describe('the session in the conversation history', () => {
  it('writes questions and answers with their ids, speakers and times, then the assessment', async () => {
    const page = await open();
    const id = page.persist.newPracticeSessionId(Date.UTC(2025, 0, 2));
    expect(id).toMatch(/^interview-[0-9a-z]+-[0-9a-z]{5}$/);
    const at = 1_735_000_000_000;
    const t = [
      { question: 'Why us?', answer: 'Mission.' },
      { question: 'A conflict?', answer: '(skipped)' },
    ];
    await page.persist.persistPracticeSession({ template: { title: 'Backend Engineer' }, turns: t, assessment: assessment(2), conversationId: id, at });
    const conversation = await page.data.getConversationById(id);
    expect(conversation).toMatchObject({ id, title: 'Interview Practice: Backend Engineer', createdAt: at });
    expect(conversation!.messages.map((m) => [m.id, m.role, m.content, m.timestamp, m.speaker ?? null, m.origin, m.displayLabel ?? null])).toEqual([
      [`${id}-q-0`, 'assistant', 'Why us?', at, 'Interviewer', 'chat', null],
      [`${id}-a-1`, 'user', 'Mission.', at + 1, 'You', 'chat', null],
      [`${id}-q-2`, 'assistant', 'A conflict?', at + 2, 'Interviewer', 'chat', null],
      [`${id}-a-3`, 'user', '(skipped)', at + 3, 'You', 'chat', null],
      [`${id}-assessment`, 'assistant', expect.stringMatching(/^## Interview assessment\n\n\*\*Overall score:\*\* 4\/5/), at + 4, null, 'chat', 'Interview assessment'],
    ]);
    const [row] = await page.rows<{ dirty: number; created_at: number }>('SELECT dirty, created_at FROM conversations WHERE id = ?', [id]);
    expect(row).toEqual({ dirty: 1, created_at: at });

    // Writing the same session again (a retried save) replaces it rather than failing.
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await page.persist.persistPracticeSession({ template: { title: 'Backend Engineer' }, turns: t.slice(0, 1), assessment: null, conversationId: id, at });
    expect((await page.data.getConversationById(id))!.messages.map((m) => m.id)).toEqual([`${id}-q-0`, `${id}-a-1`]);
    const summaries = await page.data.getConversationSummaries();
    expect(summaries.map((s) => s.title)).toEqual(['Interview Practice: Backend Engineer']);
  });
});

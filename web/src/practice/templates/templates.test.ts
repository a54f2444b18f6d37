// @vitest-environment jsdom
// Interview templates: the normalising rules, the kind rule, the built-ins, and the store with its
// overrides and the one-time legacy voice migration over the real synced-settings writer.
import { afterEach, describe, expect, it } from 'vitest';
import { newDevice } from '../../data/testing/page';
import { openPracticePage, type PracticePage } from '../testing/practicePage';
import { BUILT_IN_TEMPLATES } from './builtIn';
import {
  INTERVIEW_CATEGORIES,
  getEffectiveQuestionCount,
  getInterviewVoiceLabel,
  interviewKind,
  normalizeQuestionCategory,
  normalizeSettingsPatch,
  normalizeTemplate,
  questionKind,
  type InterviewTemplate,
} from './templates';

const pages: PracticePage[] = [];
afterEach(async () => {
  for (const p of pages.splice(0)) {
    await p.settled();
    p.close();
  }
});

async function open(prepare?: (storage: Storage) => void): Promise<PracticePage> {
  const device = newDevice('t');
  prepare?.(device.storage);
  const page = await openPracticePage({ device });
  pages.push(page);
  return page;
}

const questions = (n: number) => Array.from({ length: n }, (_, i) => `Question ${i + 1}?`);

describe('normalising a template', () => {
  it('fills defaults, trims, drops empties and unknown fields', () => {
    const t = normalizeTemplate({
      id: ' custom-1-abcde ',
      title: '  ',
      category: 'space',
      roleLevel: '',
      focusAreas: [' leadership ', '', 7, 'delivery'],
      difficulty: 'brutal',
      voice: 'alloy',
      notes: ' be tough ',
      customQuestions: [' a? ', '', 'b?'],
      customQuestionCategories: ['System Design', 'nonsense', 'coding'],
      codingLanguage: 'python',
      bankQuestionIds: ['q1'],
      builtIn: 'yes',
    });
    expect(t).toEqual({
      id: 'custom-1-abcde',
      title: 'Untitled interview',
      category: 'general',
      mode: 'job_interview',
      roleLevel: 'General role',
      focusAreas: ['leadership', 'delivery'],
      difficulty: 'medium',
      voice: 'nova',
      notes: 'be tough',
      productContext: '',
      customQuestions: ['a?', 'b?'],
      customQuestionCategories: ['system_design', 'behavioral'],
      answerMode: 'spoken',
      builtIn: false,
    });
  });

  it('keeps 20 of 25 prepared questions and plans 20; none plans 5', () => {
    const t = normalizeTemplate({ id: 'x', customQuestions: questions(25) });
    expect(t.customQuestions).toHaveLength(20);
    expect(getEffectiveQuestionCount(t)).toBe(20);
    expect(getEffectiveQuestionCount(normalizeTemplate({ id: 'x' }))).toBe(5);
    expect(getEffectiveQuestionCount({ customQuestions: [' ', 'one?'] })).toBe(1);
  });

  it('keeps the first 10 model answers in place, and none when all are empty', () => {
    const answers = Array.from({ length: 12 }, (_, i) => (i === 1 ? '' : ` answer ${i} `));
    const t = normalizeTemplate({ id: 'x', customQuestions: questions(12), customModelAnswers: answers });
    expect(t.customModelAnswers).toHaveLength(10);
    expect(t.customModelAnswers?.slice(0, 3)).toEqual(['answer 0', '', 'answer 2']);
    expect(normalizeTemplate({ id: 'x', customModelAnswers: ['', '  '] })).not.toHaveProperty('customModelAnswers');
    expect(normalizeTemplate({ id: 'x', customQuestionCategories: ['coding'] })).not.toHaveProperty('customQuestionCategories');
  });

  it.each([
    [['System-Design basics'], 'system_design'],
    [['system_design'], 'system_design'],
    [['Live coding', 'communication'], 'coding'],
    [['leadership'], 'spoken'],
  ])('derives the answer mode from the focus areas %j', (focusAreas, mode) => {
    expect(normalizeTemplate({ id: 'x', focusAreas }).answerMode).toBe(mode);
    expect(normalizeTemplate({ id: 'x', focusAreas, answerMode: 'coding' }).answerMode).toBe('coding');
  });

  it.each([
    ['System Design', 'system_design'],
    ['  Technical ', 'technical'],
    ['system - design', 'system_design'],
    ['CODING', 'coding'],
    ['leadership', 'behavioral'],
    [undefined, 'behavioral'],
  ])('reads the question category %j as %s', (value, category) => {
    expect(normalizeQuestionCategory(value)).toBe(category);
  });

  it('keeps only the usable fields of a settings patch', () => {
    expect(normalizeSettingsPatch({ voice: 'fable', difficulty: 'HARD', focusAreas: 'x', notes: 3, customQuestions: [...questions(22), ''] })).toEqual({
      voice: 'echo',
      difficulty: 'hard',
      customQuestions: questions(20),
    });
    expect(normalizeSettingsPatch({ voice: null, notes: ' n ', customQuestionCategories: ['System Design'] })).toEqual({
      notes: 'n',
      customQuestionCategories: ['system_design'],
    });
  });

  it('maps voices of earlier versions and labels unknown ones Becky', () => {
    expect(['shimmer', 'coral', 'sage', 'alloy', 'fable', 'ash', 'verse', 'ballad', 'onyx', 'x'].map((voice) => normalizeTemplate({ id: 'x', voice }).voice)).toEqual([
      'nova',
      'nova',
      'nova',
      'nova',
      'echo',
      'echo',
      'echo',
      'echo',
      'onyx',
      'nova',
    ]);
    expect(getInterviewVoiceLabel('onyx')).toBe('Brian');
    expect(getInterviewVoiceLabel('zzz')).toBe('Becky');
  });
});

describe('the interview kind', () => {
  const t = (fields: Partial<InterviewTemplate>) => normalizeTemplate({ id: 'x', answerMode: 'spoken', ...fields });
  it.each([
    ['an explicit coding round', { answerMode: 'coding' as const, focusAreas: ['system design'] }, 'coding'],
    ['a design round whose focus mentions coding', { answerMode: 'system_design' as const, focusAreas: ['coding'] }, 'system_design'],
    ['coding in the focus areas', { focusAreas: ['pair coding'] }, 'coding'],
    ['the word coding in the title', { title: 'Coding screen' }, 'coding'],
    ['coding only inside a word of the title', { title: 'Decoding culture' }, 'spoken'],
    ['system design in the title', { title: 'Systemdesign deep dive' }, 'system_design'],
    ['system_design in the focus', { focusAreas: ['system_design'] }, 'system_design'],
    ['neither', { title: 'Product Manager', focusAreas: ['metrics'] }, 'spoken'],
  ])('%s', (_case, fields, kind) => {
    expect(interviewKind(t(fields))).toBe(kind);
  });

  it('lets a question category override the template', () => {
    const mixed = t({ customQuestions: ['a', 'b', 'c', 'd'], customQuestionCategories: ['coding', 'system_design', 'technical'] });
    expect([0, 1, 2, 3].map((i) => questionKind(mixed, i))).toEqual(['coding', 'system_design', 'spoken', 'spoken']);
    const coding = t({ answerMode: 'coding', customQuestions: ['a', 'b'], customQuestionCategories: ['behavioral'] });
    expect([0, 1].map((i) => questionKind(coding, i))).toEqual(['spoken', 'coding']);
  });
});

describe('the built-in templates', () => {
  it('are the 22 of the table, in order, all spoken, every category known', () => {
    expect(BUILT_IN_TEMPLATES).toHaveLength(22);
    expect(BUILT_IN_TEMPLATES[0]).toMatchObject({
      id: 'builtin-engineering-manager',
      title: 'Engineering Manager',
      voice: 'onyx',
      focusAreas: ['leadership', 'people management', 'prioritization', 'conflict resolution', 'delivery & execution'],
    });
    expect(BUILT_IN_TEMPLATES[21]).toMatchObject({ id: 'builtin-internship', category: 'general', difficulty: 'easy', roleLevel: 'Intern or junior hire' });
    for (const t of BUILT_IN_TEMPLATES) {
      expect(t).toMatchObject({ mode: 'job_interview', answerMode: 'spoken', builtIn: true, productContext: '', customQuestions: [] });
      expect(t.focusAreas).toHaveLength(5);
      expect(t.notes).toMatch(/^[A-Z].+\.$/);
      expect(INTERVIEW_CATEGORIES.map((c) => c.id)).toContain(t.category);
      // Each is already in its normal form.
      expect(normalizeTemplate(t)).toEqual(t);
    }
    expect(new Set(BUILT_IN_TEMPLATES.map((t) => t.id)).size).toBe(22);
  });
});

describe('the template store', () => {
  it('saves a built-in as a user copy, leaves the built-in alone and refuses to delete it', async () => {
    const page = await open();
    const { templates } = page;
    const builtIn = templates.getInterviewTemplate('builtin-product-manager')!;
    const copy = templates.saveInterviewTemplate({ ...builtIn, title: 'My PM', customQuestions: ['Why us?'], codingLanguage: 'python' });
    expect(copy.id).toMatch(/^custom-[0-9a-z]+-[0-9a-z]{5}$/);
    expect(copy).toMatchObject({ title: 'My PM', builtIn: false, customQuestions: ['Why us?'] });
    expect(copy).not.toHaveProperty('codingLanguage');
    expect(templates.getInterviewTemplate('builtin-product-manager')).toEqual(builtIn);
    expect(templates.listInterviewTemplates().map((t) => t.id)).toEqual([...BUILT_IN_TEMPLATES.map((t) => t.id), copy.id]);
    expect(templates.deleteInterviewTemplate('builtin-product-manager')).toBe(false);
    expect(templates.deleteInterviewTemplate('custom-nope-00000')).toBe(false);

    // Saving with its id replaces it.
    templates.saveInterviewTemplate({ ...copy, title: 'Renamed' });
    expect(templates.listInterviewTemplates().filter((t) => !t.builtIn)).toEqual([{ ...copy, title: 'Renamed' }]);
    await page.settled();
    const [row] = await page.rows<{ value: string; dirty: number }>("SELECT value, dirty FROM synced_kv WHERE key = 'interview_templates_v1'");
    expect(JSON.parse(row!.value)).toEqual([{ ...copy, title: 'Renamed' }]);
    expect(row!.dirty).toBe(1);
  });

  it('stores a built-in voice change as an override, and a user template change in the template', async () => {
    const page = await open();
    const { templates } = page;
    expect(templates.setInterviewTemplateVoice('builtin-cto', 'ash')).toMatchObject({ id: 'builtin-cto', voice: 'echo' });
    templates.updateInterviewTemplateSettings('builtin-cto', { difficulty: 'easy' });
    expect(templates.getInterviewTemplate('builtin-cto')).toMatchObject({ voice: 'echo', difficulty: 'easy', focusAreas: BUILT_IN_TEMPLATES[5]!.focusAreas });
    expect(JSON.parse(page.device.storage.getItem('interview_template_overrides_v1')!)).toEqual({ 'builtin-cto': { voice: 'echo', difficulty: 'easy' } });
    expect(BUILT_IN_TEMPLATES.find((t) => t.id === 'builtin-cto')!.voice).toBe('echo');
    expect(BUILT_IN_TEMPLATES.find((t) => t.id === 'builtin-cto')!.difficulty).toBe('hard');

    const own = templates.saveInterviewTemplate({ title: 'Mine', customQuestions: ['a', 'b', 'c'] });
    const updated = templates.updateInterviewTemplateSettings(own.id, { customQuestions: ['x', 'y'], customQuestionCategories: ['coding', 'coding', 'coding'] });
    expect(updated).toMatchObject({ customQuestions: ['x', 'y'], customQuestionCategories: ['coding', 'coding'] });
    expect(JSON.parse(page.device.storage.getItem('interview_template_overrides_v1')!)).not.toHaveProperty(own.id);
    expect(templates.updateInterviewTemplateSettings(own.id, { nothing: 1 })).toEqual(updated);
    expect(templates.updateInterviewTemplateSettings('custom-gone-00000', { notes: 'x' })).toBeNull();

    expect(templates.deleteInterviewTemplate(own.id)).toBe(true);
    expect(templates.getInterviewTemplate(own.id)).toBeNull();
  });

  it('reads broken or foreign stored values as empty and drops entries without an id', async () => {
    const page = await open((s) => {
      s.setItem('interview_templates_v1', JSON.stringify([{ id: 'custom-1-aaaaa', title: 'Ok', voice: 'sage' }, { title: 'no id' }, 'x', null]));
      s.setItem('interview_template_overrides_v1', JSON.stringify({ 'builtin-cto': { voice: 'onyx' }, 'builtin-coo': 'loud' }));
    });
    const own = page.templates.listInterviewTemplates().filter((t) => !t.builtIn);
    expect(own).toEqual([expect.objectContaining({ id: 'custom-1-aaaaa', title: 'Ok', voice: 'nova', builtIn: false })]);
    expect(page.templates.readOverrides()).toEqual({ 'builtin-cto': { voice: 'onyx' } });
    page.device.storage.setItem('interview_templates_v1', '{not json');
    page.device.storage.setItem('interview_template_overrides_v1', '[1]');
    expect(page.templates.readUserTemplates()).toEqual([]);
    expect(page.templates.readOverrides()).toEqual({});
  });

  it('migrates the legacy voice map once: the first read writes the overrides, later reads use them', async () => {
    const page = await open((s) => s.setItem('interview_voice_overrides_v1', JSON.stringify({ 'builtin-cto': 'alloy', 'builtin-coo': 'fable' })));
    expect(page.templates.getInterviewTemplate('builtin-cto')!.voice).toBe('nova');
    expect(JSON.parse(page.device.storage.getItem('interview_template_overrides_v1')!)).toEqual({ 'builtin-cto': { voice: 'nova' }, 'builtin-coo': { voice: 'echo' } });
    page.device.storage.setItem('interview_voice_overrides_v1', JSON.stringify({ 'builtin-cto': 'onyx' }));
    expect(page.templates.getInterviewTemplate('builtin-cto')!.voice).toBe('nova');
    expect(page.templates.getInterviewTemplate('builtin-coo')!.voice).toBe('echo');
  });

  it('writes no overrides on a device that has none: an empty map would replace those of other devices', async () => {
    const page = await open((s) => s.setItem('interview_voice_overrides_v1', '{}'));
    expect(page.templates.listInterviewTemplates()).toHaveLength(22);
    page.templates.getInterviewTemplate('builtin-cto');
    await page.settled();
    expect(page.device.storage.getItem('interview_template_overrides_v1')).toBeNull();
    expect(await page.rows("SELECT key FROM synced_kv WHERE key = 'interview_template_overrides_v1'")).toEqual([]);
  });
});

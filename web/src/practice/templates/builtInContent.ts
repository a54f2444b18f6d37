// The built-in interview templates' content file (content/builtIn.json) checked and put together
// at build time (vite/contentPlugin.js): every field of its kind, the category and the voice ones
// the program offers, each id "builtin-…" and used once. Every built-in is a spoken interview
// without prepared questions.
import { ContentProblems, isObject, type ContentFile } from '../base/contentCheck';
import { INTERVIEW_CATEGORIES, INTERVIEW_VOICES, type InterviewTemplate } from './templates';

const FILE = 'builtIn.json';
const FIELDS = ['id', 'category', 'title', 'roleLevel', 'difficulty', 'voice', 'focusAreas', 'notes'];
const ID = /^builtin-[a-z0-9-]+$/;

export function assemble(files: readonly ContentFile[]): { content: InterviewTemplate[]; problems: string[] } {
  const p = new ContentProblems();
  p.onlyFiles(files, [FILE]);
  const raw = p.json(files, FILE);
  if (raw !== undefined && !Array.isArray(raw)) p.add(FILE, 'must hold a list of templates');
  const rows: unknown[] = Array.isArray(raw) ? raw : [];
  const ids = new Set<string>();
  const content: InterviewTemplate[] = [];
  rows.forEach((row, i) => {
    const where = `${FILE}: [${i}]`;
    if (!isObject(row)) {
      p.add(where, 'must be an object');
      return;
    }
    p.onlyKeys(where, row, FIELDS);
    const ok = [
      p.text(`${where}.id`, row.id),
      p.oneOf(
        `${where}.category`,
        row.category,
        INTERVIEW_CATEGORIES.map((c) => c.id),
      ),
      p.text(`${where}.title`, row.title),
      p.text(`${where}.roleLevel`, row.roleLevel),
      p.oneOf(`${where}.difficulty`, row.difficulty, ['easy', 'medium', 'hard']),
      p.oneOf(
        `${where}.voice`,
        row.voice,
        INTERVIEW_VOICES.map((v) => v.id),
      ),
      p.texts(`${where}.focusAreas`, row.focusAreas),
      p.text(`${where}.notes`, row.notes),
    ].every(Boolean);
    if (typeof row.id === 'string') {
      if (!ID.test(row.id)) p.add(`${where}.id`, 'a built-in id is "builtin-" and lower case letters, digits and "-"');
      if (ids.has(row.id)) p.add(`${where}.id`, `"${row.id}" is used twice`);
      ids.add(row.id);
    }
    if (!ok) return;
    const t = row as Pick<InterviewTemplate, 'id' | 'category' | 'title' | 'roleLevel' | 'difficulty' | 'voice' | 'focusAreas' | 'notes'>;
    content.push({
      id: t.id,
      title: t.title,
      category: t.category,
      mode: 'job_interview',
      roleLevel: t.roleLevel,
      focusAreas: t.focusAreas,
      difficulty: t.difficulty,
      voice: t.voice,
      notes: t.notes,
      productContext: '',
      customQuestions: [],
      answerMode: 'spoken',
      builtIn: true,
    });
  });
  return { content, problems: p.list };
}

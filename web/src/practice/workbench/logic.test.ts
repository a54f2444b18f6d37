// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { MODEL_ANSWER_FORMAT_RULES } from '../answers/formatRules';
import type { AIRequestOptions } from '../../ai';
import { collectReply, type GradingDeps } from '../coaching/grade';
import type { RunResult } from '../runners/types';
import { fenceFor, formatCodingAnswer } from './answer';
import {
  CUT_OFF_FEEDBACK,
  UNPARSED_FEEDBACK,
  evaluateCodingSubmission,
  generateCodingHints,
  gradingSystemPrompt,
  gradingUserMessage,
  hintsSystemPrompt,
  normalizeCodingVerdict,
} from './grading';
import { codingLanguageLabel, defaultCodingLanguage } from './language';
import { defaultCodingStarter } from './starter';

const run = (over: Partial<RunResult> = {}): RunResult => ({ ok: true, stdout: '', stderr: '', timedOut: false, durationMs: 12, ...over });

describe('the default language of a question', () => {
  it.each([
    ['Write a query that returns the top three customers by revenue in each country.', 'sql'],
    ['Clean this dataset with pandas: drop duplicate rows and fill missing prices.', 'python'],
    ['Reverse a singly linked list in place.', 'javascript'],
    ['Explain how you would model this in SQL.', 'sql'],
    ['Show me a query. Then explain indexes.', 'sql'],
    ['Which rows does the dashboard query scan?', 'sql'],
    ['Use a window function to find each user’s second order.', 'sql'],
    ['From the orders table, find repeat buyers.', 'sql'],
    ['Count sessions(user_id, started_at) per day.', 'sql'],
    ['Write a function; it should cache results. Query performance matters too.', 'javascript'],
    ['Load the data frame in a notebook and plot it.', 'python'],
    ['Design a rate limiter for an API.', 'javascript'],
  ])('%s → %s', (question, language) => {
    expect(defaultCodingLanguage(question)).toBe(language);
  });

  it('labels', () => {
    expect(codingLanguageLabel('sql')).toBe('SQL');
    expect(codingLanguageLabel(undefined)).toBe('the in-app code editor');
  });
});

describe('starter code', () => {
  it('SQL names every sample table and starts with a query that runs', () => {
    const starter = defaultCodingStarter('  Find the   top customers\nper country. ', 'sql');
    expect(starter.split('\n').slice(0, 12)).toEqual([
      '-- SQL interview practice',
      '-- Find the top customers per country.',
      '--',
      '-- These tables are already loaded in an in-memory SQLite database:',
      '--   users(id, name, email, country, segment, signup_date)',
      '--   orders(id, user_id, created_at, amount, status)',
      '--   events(event_id, user_id, event_name, ts, ingested_at)',
      '--   sessions(user_id, started_at, ended_at)',
      '--   subscriptions(user_id, plan, started_at, ended_at)',
      '--   plans(name, monthly_price)',
      '--',
      '-- Run (⌘/Ctrl+Enter) executes against sample rows, so you can check your own',
    ]);
    expect(starter.trimEnd().endsWith('SELECT *\nFROM orders\nLIMIT 10;')).toBe(true);
  });

  it('cuts the question to 220 characters and keeps it inside its comment', () => {
    const long = `${'a'.repeat(230)} */ alert(1)`;
    const js = defaultCodingStarter(long);
    expect(js).toContain(` * ${'a'.repeat(220)}…\n`);
    expect(defaultCodingStarter('ends the comment */ here')).toContain(' * ends the comment * / here\n');
    expect(js).toContain('function solve() {');
    expect(js).toContain('console.log("result:", solve());');
    const py = defaultCodingStarter('Sum a list', 'python');
    expect(py).toContain('# Sum a list\n');
    expect(py).toContain('def solve():\n    # TODO: implement\n    return None\n');
    expect(py).toContain('# Quick self-checks — edit these for the problem\nprint("result:", solve())');
  });
});

describe('the stored coding answer', () => {
  it('code, output and errors each in their own block', () => {
    expect(formatCodingAnswer({ language: 'python', code: 'print(1)  \n\n', run: run({ stdout: '1\n', stderr: 'warn\n', ok: false }) })).toBe(
      ['```python', 'print(1)', '```', '', '### Run output', '```text', '1', '```', '', '### Errors', '```text', 'warn', '```'].join('\n'),
    );
    expect(formatCodingAnswer({ language: 'javascript', code: 'while(true){}', run: run({ ok: false, timedOut: true, stderr: 'Timed out' }) })).toContain(
      '### Run output\n_(no stdout)_\n\n### Errors\n```text\nTimed out\n```\n\n_Run timed out._',
    );
    expect(formatCodingAnswer({ language: 'sql', code: 'SELECT 1;', run: null })).toBe('```sql\nSELECT 1;\n```\n\n_(Candidate submitted without running the code.)_');
  });

  it('code or output holding backticks cannot end its block early', () => {
    const code = 'const md = "```js\\nx\\n```";\nconsole.log(md)';
    const text = formatCodingAnswer({ language: 'javascript', code, run: run({ stdout: '```js\nx\n```\n' }) });
    expect(text.startsWith(`\`\`\`\`javascript\n${code}\n\`\`\`\`\n`)).toBe(true);
    expect(text).toContain('### Run output\n````text\n```js\nx\n```\n````');
    expect(fenceFor('no ticks')).toBe('```');
    expect(fenceFor('a ````` b')).toBe('``````');
  });
});

describe('the grade', () => {
  it.each([
    ['a score given as text, no passed field', '{"score": "4.6", "feedback": "Solid."}', { score: 5, passed: true, feedback: 'Solid.' }],
    ['a score below the scale', '{"score": 0, "passed": false, "feedback": "Empty stub."}', { score: 1, passed: false }],
    ['the reply’s own passed wins over the score', '{"score": 5, "passed": false, "feedback": "Wrong grain."}', { score: 5, passed: false }],
    ['no score', '{"passed": true, "feedback": "ok"}', { score: 3, passed: true }],
    ['cut off before the feedback', '{"passed": false, "score": 2, "feed', { score: 2, passed: false, feedback: CUT_OFF_FEEDBACK }],
    ['feedback that is itself a grade', '{"passed": true, "score": 4, "feedback": "{\\"passed\\": true, \\"score\\": 4}"}', { feedback: CUT_OFF_FEEDBACK }],
    ['prose', 'Looks right to me, nice use of a CTE.', { score: 3, passed: false, feedback: 'Looks right to me, nice use of a CTE.' }],
    ['nothing', '', { score: 3, passed: false, feedback: UNPARSED_FEEDBACK }],
  ])('%s', (_, raw, expected) => {
    expect(normalizeCodingVerdict(raw)).toMatchObject(expected);
  });

  it('long prose is kept to 400 characters; hints fall back to the improvements', () => {
    expect(normalizeCodingVerdict('x'.repeat(500)).feedback).toHaveLength(400);
    const v = normalizeCodingVerdict(
      '```json\n{"passed": false, "score": 2, "feedback": "Close.", "strengths": [" clear names ", 3], "improvements": ["handle NULL"], "hints": [], "modelAnswer": " ```sql\\nSELECT 1;\\n``` "}\n```',
    );
    expect(v).toEqual({
      passed: false,
      score: 2,
      feedback: 'Close.',
      strengths: ['clear names'],
      improvements: ['handle NULL'],
      hints: ['handle NULL'],
      modelAnswer: '```sql\nSELECT 1;\n```',
    });
  });
});

describe('the grading and hint calls', () => {
  function fakeAI(reply: string, block = 'REFERENCE BLOCK') {
    const calls: AIRequestOptions[] = [];
    const references: unknown[] = [];
    const ai: GradingDeps = {
      stream: async function* (request) {
        calls.push(request);
        yield reply;
      },
      reference: async (request) => {
        references.push(request);
        return block;
      },
    };
    return { ai, calls, references };
  }

  it('sends the question, the code and the local run after the coding reference block', async () => {
    const { ai, calls, references } = fakeAI('{"passed": true, "score": 4, "feedback": "Good."}');
    const verdict = await evaluateCodingSubmission(
      { question: 'Top 3 per country', code: 'SELECT 1;', language: 'sql', run: run({ stdout: 'x' }), roleLevel: 'Data Analyst' },
      ai,
    );
    expect(verdict).toMatchObject({ passed: true, score: 4 });
    expect(references).toEqual([{ category: 'coding', query: 'Top 3 per country', roleLevel: 'Data Analyst', signal: undefined }]);
    expect(calls[0]?.userMessage).toBe(
      [
        'REFERENCE BLOCK',
        '',
        'QUESTION:',
        '"""',
        'Top 3 per country',
        '"""',
        'LANGUAGE: sql',
        'CANDIDATE CODE:',
        '```sql',
        'SELECT 1;',
        '```',
        'LOCAL RUN:',
        '- ok: true',
        '- timedOut: false',
        '- durationMs: 12',
        '- stdout:',
        '"""',
        'x',
        '"""',
        '- stderr:',
        '"""',
        '',
        '"""',
        'Grade now.',
      ].join('\n'),
    );
  });

  it('without a run, a block or SQL, the message and prompt say so', () => {
    const message = gradingUserMessage('', { question: 'q', code: 'x', language: 'javascript', run: null });
    expect(message.startsWith('QUESTION:')).toBe(true);
    expect(message).toContain('LOCAL RUN: (not run)\nGrade now.');
    expect(gradingSystemPrompt('javascript')).not.toContain('SQL LENS');
  });

  it('SQL is graded by a data interviewer on SQLite and the sample schema', () => {
    for (const prompt of [gradingSystemPrompt('sql'), hintsSystemPrompt('sql')]) {
      expect(prompt).toContain('SQL LENS');
      expect(prompt).toContain('The candidate writes against this sample SQLite database:\n- users(id, name, email, country, segment, signup_date)');
      expect(prompt).toContain('SQLite');
      expect(prompt).not.toMatch(/never[^.]*SQL/);
    }
    expect(gradingSystemPrompt('sql')).toContain('data interviewer');
    // The model-answer rule for coding questions lets SQL ones be answered in SQL.
    const coding = MODEL_ANSWER_FORMAT_RULES.split('\n').find((l) => l.startsWith('- coding:'));
    expect(coding).toMatch(/SQLite against the sample schema, in one ```sql block/);
    expect(coding).not.toMatch(/Never[^.;]*SQL/);
  });

  it('hints come back as a list with the model answer; the current code goes with them when there is some', async () => {
    const { ai, calls } = fakeAI('{"hints": ["Think about duplicates", 7, "Use a set"], "modelAnswer": "  ```js\\nx\\n```  "}', '');
    expect(await generateCodingHints({ question: 'Dedupe', code: 'let s;', language: 'javascript' }, ai)).toEqual({
      hints: ['Think about duplicates', 'Use a set'],
      modelAnswer: '```js\nx\n```',
    });
    expect(calls[0]?.userMessage).toBe(
      ['QUESTION:', '"""', 'Dedupe', '"""', "CANDIDATE'S CURRENT CODE (may be incomplete):", '```javascript', 'let s;', '```', 'Give the hints now.'].join('\n'),
    );
    await generateCodingHints({ question: 'Dedupe', code: '  ', language: 'javascript' }, ai);
    expect(calls[1]?.userMessage).not.toContain('CANDIDATE');
  });

  it('an abort ends the wait at once, even while the reply still streams', async () => {
    async function* stalled() {
      yield '{"passed": ';
      await new Promise(() => {});
    }
    const controller = new AbortController();
    const waiting = collectReply(stalled(), controller.signal);
    setTimeout(() => controller.abort(), 10);
    await expect(waiting).rejects.toThrow(/abort/i);

    async function* whole() {
      yield 'a';
      yield 'b';
    }
    expect(await collectReply(whole())).toBe('ab');
    const before = new AbortController();
    before.abort();
    const ai: GradingDeps = {
      stream: async function* () {
        yield '{}';
      },
      reference: async () => '',
    };
    await expect(evaluateCodingSubmission({ question: 'q', code: 'x', language: 'python', run: null, signal: before.signal }, ai)).rejects.toThrow(/abort/i);
  });
});

import { describe, expect, test } from 'vitest';
import { codePanelHeight, codeTagLabel, mapEditorLanguage, solutionFileName } from './codePanel';
import { formatModelAnswerText, normalizeAnswerMarkdown, splitModelAnswer } from './modelAnswer';
import { stripScaffold, unescapeMarkdown } from './scaffold';

const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join('\n');

describe('splitModelAnswer', () => {
  test('a python block becomes a code part; a mermaid block stays in the text with its fences', () => {
    const md = ['Use a hash map.', '', '```python', 'def two_sum(nums, target):', '    return []', '```', '', '```mermaid', 'graph TD', 'A --> B', '```', 'Done.'].join(
      '\n',
    );
    expect(splitModelAnswer(md)).toEqual([
      { type: 'text', content: 'Use a hash map.\n' },
      { type: 'code', language: 'python', content: 'def two_sum(nums, target):\n    return []' },
      { type: 'text', content: '\n```mermaid\ngraph TD\nA --> B\n```\nDone.' },
    ]);
  });

  test.each([
    ['no blocks', 'Just text.', [{ type: 'text', content: 'Just text.' }]],
    ['an untagged block', '```\nx = 1\n```', [{ type: 'code', language: 'text', content: 'x = 1' }]],
    [
      'an unclosed block runs to the end',
      'Intro\n```js\nlet a;',
      [
        { type: 'text', content: 'Intro' },
        { type: 'code', language: 'js', content: 'let a;' },
      ],
    ],
    [
      'blank text between blocks is dropped',
      '```js\na\n```\n\n```ts\nb\n```',
      [
        { type: 'code', language: 'js', content: 'a' },
        { type: 'code', language: 'ts', content: 'b' },
      ],
    ],
    ['a tilde fence is closed only by tildes', '~~~sh\necho ```\n~~~', [{ type: 'code', language: 'sh', content: 'echo ```' }]],
  ])('%s', (_name, md, parts) => {
    expect(splitModelAnswer(md)).toEqual(parts);
  });
});

describe('normalizeAnswerMarkdown', () => {
  test.each([
    ['a numbered bold heading before bullets', '1. **Clarify** the scope\n- users\n- limits', '1. **Clarify** the scope\n\n- users\n- limits'],
    ['a heading before bullets', '### Approach\n* sort\n* scan', '### Approach\n\n* sort\n* scan'],
    ['a bold-only line before bullets', '**Complexity:**\n- O(n)', '**Complexity:**\n\n- O(n)'],
    ['an ordinary line before bullets is left alone', 'We can:\n- sort', 'We can:\n- sort'],
    ['line feeds, runs of empty lines, outer blanks', '\r\n\r\nA\r\n\r\n\r\n\r\nB\r\n\r\n', 'A\n\nB'],
    ['code is never touched', '```md\n### Heading\n- item\n```', '```md\n### Heading\n- item\n```'],
  ])('%s', (_name, input, output) => {
    expect(normalizeAnswerMarkdown(input)).toBe(output);
  });

  test('the bullets of a numbered Action step are nested under it, up to the next step', () => {
    const md = ['1. **Situation** We had an outage.', '2. **Action**', '- I paged the team', '- I rolled back', '3. **Result** Fixed.', '- kept'].join('\n');
    expect(normalizeAnswerMarkdown(md)).toBe(
      ['1. **Situation** We had an outage.', '2. **Action**', '', '   - I paged the team', '   - I rolled back', '3. **Result** Fixed.', '', '- kept'].join('\n'),
    );
  });
});

describe('the code panel', () => {
  test.each([
    [2, 96],
    [4, 96],
    [5, 115],
    [20, 400],
    [22, 438],
    [30, 440],
  ])('%s lines give a panel of %s pixels', (n, px) => {
    expect(codePanelHeight(lines(n))).toBe(px);
  });

  test.each([
    ['js', 'javascript', 'solution.js', 'JS'],
    ['node', 'javascript', 'solution.js', 'NODE'],
    ['TSX', 'typescript', 'solution.ts', 'TSX'],
    ['py', 'python', 'solution.py', 'PY'],
    ['python', 'python', 'solution.py', 'PYTHON'],
    ['zsh', 'shell', 'solution.shell', 'ZSH'],
    ['yml', 'yaml', 'solution.yaml', 'YML'],
    ['c++', 'cpp', 'solution.cpp', 'C++'],
    ['cpp', 'cpp', 'solution.cpp', 'CPP'],
    ['c#', 'csharp', 'solution.csharp', 'C#'],
    ['go', 'go', 'solution.go', 'GO'],
    ['', 'plaintext', 'solution.plaintext', 'code'],
  ])('tag "%s": language %s, file %s, label %s', (tag, language, file, label) => {
    expect(mapEditorLanguage(tag)).toBe(language);
    expect(solutionFileName(tag)).toBe(file);
    expect(codeTagLabel(tag)).toBe(label);
  });
});

describe('stripScaffold', () => {
  test('a titled hint block becomes a block quote headed by the bold title', () => {
    const text = 'Find the repeated number.\n\n```hint Think about duplicates\nUse a set.\nOr sort.\n```\nThen explain.';
    expect(stripScaffold(text)).toBe('Find the repeated number.\n\n> **Hint: Think about duplicates**\n> Use a set.\n> Or sort.\n\nThen explain.');
  });

  test.each([
    ['an untitled, escaped hint', 'Q\n\\`\\`\\`hint\nlook closer\n\\`\\`\\`', 'Q\n> **Hint**\n> look closer'],
    ['a quoted title', '```hint title="Edge cases"\nempty input\n```', '> **Hint: Edge cases**\n> empty input'],
    ['an unterminated hint ends at the next heading', 'Q\n```hint\nidea\n## Part two\nMore', 'Q\n> **Hint**\n> idea\n\n## Part two\nMore'],
    ['an unterminated hint ends at the next hint', '```hint One\na\n```hint Two\nb\n```', '> **Hint: One**\n> a\n\n> **Hint: Two**\n> b'],
    ['an unterminated hint ends at a final rule', 'Q\n```hint\nidea\n---', 'Q\n> **Hint**\n> idea\n\n---'],
    ['a dangling hint fence at the end goes', 'The question.\n```hint\n', 'The question.'],
    ['locked sections go with their content', 'Q\n```premium-lock\nsecret\n```\n\\`\\`\\`locked\nmore\n\\`\\`\\`\nEnd `premium-lock`', 'Q\nEnd'],
    ['trailing blanks and runs of empty lines', 'A   \n\n\n\nB\t', 'A\n\nB'],
  ])('%s', (_name, input, output) => {
    expect(stripScaffold(input)).toBe(output);
  });

  test('scaffold headings are cut away only after the first 40 characters', () => {
    const early = `${'q'.repeat(29)}\n### Follow-up Questions\n- why?`;
    expect(early.indexOf('###')).toBe(30);
    expect(stripScaffold(early)).toBe(early);

    const question = `${'Design a rate limiter for an API gateway. '.repeat(5).trim()}\n\n`;
    expect(question.length).toBeGreaterThan(200);
    for (const heading of [
      '### Follow-up Questions',
      '## Follow up Question',
      '# Constraints & Assumptions',
      '### Clarifying Questions to Ask',
      '### What a Strong Answer Covers',
      '## hints',
      '### Solution Preview',
      '\\#\\#\\# Premium',
    ]) {
      expect(stripScaffold(`${question}${heading}\nsecret stuff`), heading).toBe(question.trim());
    }
    // A fourth-level heading, or a word that only starts alike, stays.
    expect(stripScaffold(`${question}#### Hints\nkept`)).toContain('kept');
    expect(stripScaffold(`${question}### Hinterland\nkept`)).toContain('kept');
  });
});

describe('unescapeMarkdown and formatModelAnswerText', () => {
  test('escapes of markdown punctuation and escaped fences are undone; others stay', () => {
    expect(unescapeMarkdown('\\`\\`\\`js\\nx\\`\\`\\` \\*a\\* \\_b\\_ \\[c\\](d) \\# \\+ \\- \\. \\! \\| \\> \\{e\\} \\\\ \\q')).toBe(
      '```js\\nx``` *a* _b_ [c](d) # + - . ! | > {e} \\ \\q',
    );
  });

  test('the hint and the model answer, joined by an empty line when both are there', () => {
    expect(formatModelAnswerText({ modelAnswerHint: ' Covers trade-offs. ', modelAnswer: '1. Step\n' })).toBe('Covers trade-offs.\n\n1. Step');
    expect(formatModelAnswerText({ modelAnswerHint: '', modelAnswer: 'Only the answer.' })).toBe('Only the answer.');
    expect(formatModelAnswerText({ modelAnswerHint: 'Only the hint.', modelAnswer: null })).toBe('Only the hint.');
  });
});

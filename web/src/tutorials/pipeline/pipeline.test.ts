// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { assembleCurriculum } from './assemble';
import { parseBody } from './body';
import { parseFrontmatter, validateMeta } from './frontmatter';
import { validateLesson } from './lesson';
import { classifySource } from './sourcePolicy';
import { CurriculumError, type CurriculumPage } from './types';
import { parseVideo, videoIdFrom } from './video';

const LESSON_HEAD = [
  'title: Two pointers',
  'summary: Close in from both ends.',
  'minutes: 18',
  'objectives:',
  '  - Spot a sorted input',
  '  - Move the pointer that can change the sum',
  'sources:',
  '  - https://en.wikipedia.org/wiki/Two-pointer_technique',
];

function lesson(body = 'Some prose.', head: string[] = LESSON_HEAD): string {
  return ['---', ...head, '---', body].join('\n');
}

function tree(lessons: Record<string, string>, extra: CurriculumPage[] = []): CurriculumPage[] {
  return [
    { sourcePath: 'curriculum/coding/_track.md', markdown: '---\ntitle: Coding\nsummary: Patterns.\ntagline: Think first.\n---\n' },
    { sourcePath: 'curriculum/coding/01-foundations/_module.md', markdown: '---\ntitle: Foundations\nsummary: Basics.\n---\n' },
    ...Object.entries(lessons).map(([file, markdown]) => ({ sourcePath: `curriculum/coding/01-foundations/${file}`, markdown })),
    ...extra,
  ];
}

function problemsOf(pages: CurriculumPage[]): string[] {
  try {
    assembleCurriculum(pages);
  } catch (error) {
    if (error instanceof CurriculumError) return error.problems;
    throw error;
  }
  return [];
}

describe('frontmatter', () => {
  it('reads values and lists, and reports each bad head line with its line number', () => {
    const text = [
      '---',
      'title: A: with a colon',
      '  - orphan',
      'objectives:',
      '  - one',
      '  -   ',
      '',
      '  - after a blank line',
      'title: again',
      'not a pair',
      '- unindented',
      '---',
      'Body line',
    ].join('\r\n');
    const front = parseFrontmatter(text, 'x.md');
    expect(front.data).toEqual({ title: 'A: with a colon', objectives: ['one'] });
    expect(front.body).toBe('Body line');
    expect(front.bodyLine).toBe(13);
    expect(front.problems).toEqual([
      'x.md: line 3: list item with no "key:" above it: - orphan',
      'x.md: line 6: empty list item under "objectives"',
      'x.md: line 8: list item with no "key:" above it: - after a blank line',
      'x.md: line 9: duplicate key "title"',
      'x.md: line 10: not "key: value" or "  - item": not a pair',
      'x.md: line 11: not "key: value" or "  - item": - unindented',
    ]);
  });

  it.each([
    ['no opening line', 'title: x\n---\n', 'x.md: must start with a "---" line'],
    ['no closing line', '---\ntitle: x\n', 'x.md: frontmatter is never closed by "---"'],
  ])('refuses a page with %s', (_case, text, problem) => {
    expect(parseFrontmatter(text, 'x.md').problems).toEqual([problem]);
  });

  it('checks the head of track and module pages', () => {
    expect(validateMeta({ title: 'T', summary: ['a'] }, 't.md', 'track')).toEqual(['t.md: "summary" must be a scalar']);
    expect(validateMeta({ summary: 's' }, 'm.md', 'module')).toEqual(['m.md: module is missing required "title"']);
    expect(validateMeta({ title: 'T', summary: 's', tagline: 'x' }, 't.md', 'track')).toEqual([]);
  });
});

describe('lesson checks', () => {
  const check = (head: string[], body = 'Prose.') => validateLesson(parseFrontmatter(lesson(body, head), 'l.md').data, body, 'l.md', 'coding');

  it.each([
    ['one objective', LESSON_HEAD.filter((l) => l !== '  - Spot a sorted input'), 'l.md: needs 2–5 objectives, has 1'],
    ['minutes that are not whole', LESSON_HEAD.map((l) => (l.startsWith('minutes') ? 'minutes: 12.5' : l)), 'l.md: "minutes" must be a whole number, got "12.5"'],
    ['no sources', LESSON_HEAD.slice(0, -2), 'l.md: missing required "sources"'],
    ['a source that is no URL', [...LESSON_HEAD, '  - see the book'], 'l.md: source is not a URL: see the book'],
    ['a blocked host', [...LESSON_HEAD, '  - https://www.scribd.com/doc/1'], 'l.md: source host is blocked: scribd.com (https://www.scribd.com/doc/1)'],
  ])('refuses %s', (_case, head, problem) => {
    const result = check(head);
    expect(result.lesson).toBeNull();
    expect(result.problems).toEqual([problem]);
  });

  it('warns about, but accepts, two sources on one unclassified host', () => {
    const head = [...LESSON_HEAD.slice(0, -1), '  - https://blog.example.com/a', '  - https://blog.example.com/b'];
    const result = check(head);
    expect(result.problems).toEqual([]);
    expect(result.lesson?.sources.map((s) => s.use)).toEqual(['unknown', 'unknown']);
    expect(result.warnings).toEqual(['l.md: no primary/open source, and only 1 host(s): uncorroborated. Cite 3+ independent hosts or find an authoritative one.']);
  });

  it('needs an expected output for every cell that is not JavaScript', () => {
    const body = ['```py run', 'print(1)', '```', '', '```js run', 'console.log(1)', '```', '```sql run alt', 'SELECT 1;', '```', '```output', '1', '```'].join('\n');
    expect(check(LESSON_HEAD, body).problems).toEqual([
      'l.md: a runnable "python" cell needs a following ```output fence (the static pages can only execute javascript)',
    ]);
  });

  it('classifies sources by the longest matching policy host', () => {
    expect(classifySource('https://www.en.wikipedia.org/wiki/X')).toMatchObject({ host: 'en.wikipedia.org', use: 'open' });
    expect(classifySource('https://dl.acm.org/doi/1')).toMatchObject({ host: 'dl.acm.org', use: 'primary' });
    expect(classifySource('https://notacm.org/x')).toMatchObject({ use: 'unknown' });
    expect(classifySource('ftp://acm.org/x')).toBeNull();
  });
});

describe('lesson body', () => {
  it('splits prose, steps, callouts, cells with outputs and tabs, diagrams and plain fences', () => {
    const body = [
      'Intro text.',
      '',
      '### Step 1: Read it',
      '```js',
      '::: not a block inside a plain fence',
      '```',
      '::: pitfall',
      'Do not **guess**.',
      ':::',
      '### step 2 - Run it',
      '```js run',
      'console.log(2)',
      '```',
      '```output',
      '2',
      '```',
      '',
      '```python run alt',
      'print(2)',
      '```',
      '```output',
      '2',
      '```',
      '::: viz stack',
      'ops: push 1, pop',
      ':::',
    ].join('\n');
    const { blocks, problems } = parseBody(body, 'l.md');
    expect(problems).toEqual([]);
    expect(blocks).toEqual([
      { type: 'markdown', text: 'Intro text.' },
      { type: 'step', n: 1, title: 'Read it' },
      { type: 'markdown', text: '```js\n::: not a block inside a plain fence\n```' },
      { type: 'callout', kind: 'pitfall', text: 'Do not **guess**.' },
      { type: 'step', n: 2, title: 'Run it' },
      { type: 'code', lang: 'javascript', run: true, code: 'console.log(2)', output: '2', alts: [{ lang: 'python', code: 'print(2)', output: '2' }] },
      { type: 'viz', name: 'stack', html: '', config: { ops: 'push 1, pop' } },
    ]);
  });

  it.each([
    ['steps numbered 1, 3', '### Step 1: A\n### Step 3: C', 'l.md: line 2: "Step 3: C" is step #2 in the file. Renumber'],
    ['an output fence after prose', '```js run\nx\n```\nprose\n```output\n1\n```', 'l.md: line 5: an ```output fence must directly follow a runnable code cell'],
    ['two output fences', '```py run\nx\n```\n```output\n1\n```\n```output\n2\n```', 'l.md: line 7: a second ```output fence for the same cell: a cell takes one output'],
    ['an alt after a callout', '```js run\nx\n```\n::: note\nN\n:::\n```py alt\ny\n```', 'l.md: line 7: an "alt" cell must directly follow a runnable code cell'],
    ['prose before an alt', '```js run\nx\n```\nwords\n```py alt\ny\n```', 'l.md: line 5: prose between a cell and its "alt": words'],
    ['a second tab of one language', '```js run\nx\n```\n```javascript run alt\ny\n```', 'l.md: line 4: this cell already has a "javascript" tab'],
    ['an unknown cell language', '```ruby run\nx\n```', 'l.md: line 1: runnable cell language "ruby" is not one of js, javascript, py, python, sql'],
    ['an unclosed fence', 'a\n```js run\nx', 'l.md: line 2: unclosed ``` fence (opened as "```js run")'],
    ['an unclosed block', '::: note\ntext', 'l.md: line 1: unclosed "::: note" block'],
    ['an unknown block', '::: aside\ntext\n:::', 'l.md: line 1: unknown ":::" block "aside". Expected viz, video or one of principle, note, pitfall, interviewer'],
    ['an empty callout', '::: principle\n\n:::', 'l.md: line 1: "::: principle" callout is empty'],
    ['a diagram without a name', '::: viz\n:::', 'l.md: line 1: "::: viz" needs a visualizer name'],
  ])('reports %s', (_case, body, problem) => {
    expect(parseBody(body, 'l.md').problems).toEqual([problem]);
  });

  it('numbers problems by the line of the file', () => {
    expect(parseBody('### Step 2: X', 'l.md', 9).problems).toEqual(['l.md: line 9: "Step 2: X" is step #1 in the file. Renumber']);
  });
});

describe('video blocks', () => {
  it.each([
    ['https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=10', 'dQw4w9WgXcQ'],
    ['https://youtu.be/dQw4w9WgXcQ?si=x', 'dQw4w9WgXcQ'],
    ['https://www.youtube.com/shorts/dQw4w9WgXcQ', 'dQw4w9WgXcQ'],
    ['https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ', 'dQw4w9WgXcQ'],
    ['dQw4w9WgXcQ', 'dQw4w9WgXcQ'],
  ])('finds the id in %s', (ref, id) => {
    expect(videoIdFrom(ref)).toBe(id);
  });

  it('reads chapters and keys, and shows times as M:SS or H:MM:SS', () => {
    const { block, problems } = parseVideo('https://youtu.be/dQw4w9WgXcQ', [
      'title: A talk',
      'channel: Conf',
      'length: 1:02:05',
      'note: Skip the intro.',
      '0:00 Intro',
      '(1:30) - Setup',
      '1:00:00 | Questions',
    ]);
    expect(problems).toEqual([]);
    expect(block).toEqual({
      type: 'video',
      id: 'dQw4w9WgXcQ',
      title: 'A talk',
      channel: 'Conf',
      length: '1:02:05',
      note: 'Skip the intro.',
      chapters: [
        { at: 0, label: 'Intro' },
        { at: 90, label: 'Setup' },
        { at: 3600, label: 'Questions' },
      ],
    });
  });

  it.each([
    ['repeated chapter times', ['title: T', '0:00 A', '1:30 B', '1:30 C'], 'chapter 1:30 does not come after 1:30: chapter times must strictly increase'],
    ['a chapter past the length', ['title: T', 'length: 10:05', '0:00 A', '12:00 B'], 'chapter 12:00 is past the 10:05 runtime: wrong video, or a guessed timestamp'],
    ['seconds past 59', ['title: T', '1:75 A'], 'chapter "1:75" is not a valid M:SS or H:MM:SS time'],
    ['no title', ['0:00 A'], 'video is missing required "title"'],
    ['a bad length', ['title: T', 'length: ten'], 'video "length" is not a valid M:SS or H:MM:SS time: ten'],
  ])('refuses %s', (_case, lines, problem) => {
    expect(parseVideo('dQw4w9WgXcQ', lines).problems).toEqual([problem]);
  });

  it('refuses a reference without an 11-character id', () => {
    expect(parseVideo('https://youtu.be/short', ['title: T']).problems).toEqual(['video "https://youtu.be/short" has no 11-character video id']);
  });
});

describe('assembly', () => {
  it('builds tracks, modules and lessons in order with their slugs, routes and diagrams', () => {
    const viz = '::: viz stack\nops: push 1, push 2, pop\n:::\n::: viz stack\nops: push 1\n:::';
    const { tracks, vizCss, warnings } = assembleCurriculum(tree({ '10-later.md': lesson(), '02-two-pointers.md': lesson(viz), 'loose.md': lesson() }));
    expect(warnings).toEqual([]);
    expect(tracks).toHaveLength(1);
    const [track] = tracks;
    expect(track).toMatchObject({ track: 'coding', slug: 'coding', title: 'Coding', tagline: 'Think first.', sourcePath: 'curriculum/coding/_track.md' });
    expect(track!.modules[0]).toMatchObject({ slug: 'foundations', sourcePath: 'curriculum/coding/01-foundations/_module.md' });
    expect(track!.modules[0]!.lessons.map((l) => l.slug)).toEqual(['coding/foundations/two-pointers', 'coding/foundations/later', 'coding/foundations/loose']);
    const vizBlocks = track!.modules[0]!.lessons[0]!.blocks.filter((b) => b.type === 'viz');
    expect(vizBlocks).toHaveLength(2);
    expect(vizBlocks[0]).not.toHaveProperty('config');
    expect(vizCss).toHaveLength(2);
  });

  it('takes the track slug from its key', () => {
    const pages = tree({}).map((p) => ({ ...p, sourcePath: p.sourcePath.replace('coding', 'system_design') }));
    pages.push({ sourcePath: 'curriculum/system_design/01-foundations/01-x.md', markdown: lesson() });
    expect(assembleCurriculum(pages).tracks[0]!.modules[0]!.lessons[0]!.slug).toBe('system-design/foundations/x');
  });

  it('reports every problem of the tree at once', () => {
    const problems = problemsOf(
      tree(
        {
          '01-a.md': lesson(),
          '02-a.md': lesson(),
          '03-b.md': lesson('x', [...LESSON_HEAD, 'prereqs:', '  - coding/foundations/missing']),
          '04-heap.md': lesson('::: viz heap-tree\ninput: 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n:::'),
        },
        [
          { sourcePath: 'curriculum/coding/02-empty/_module.md', markdown: '---\ntitle: E\nsummary: e\n---\n' },
          { sourcePath: 'curriculum/coding/03-orphan/01-x.md', markdown: lesson() },
          { sourcePath: 'curriculum/cooking/_track.md', markdown: '---\n---\n' },
          { sourcePath: 'curriculum/cooking/01-x/_module.md', markdown: '---\n---\n' },
          { sourcePath: 'curriculum/product/01-x/01-y.md', markdown: lesson() },
          { sourcePath: 'notes/readme.md', markdown: '' },
        ],
      ),
    );
    expect(problems.sort()).toEqual(
      [
        'curriculum/coding/01-foundations/02-a.md: duplicate lesson slug "coding/foundations/a"',
        'curriculum/coding/01-foundations/03-b.md: prereq "coding/foundations/missing" is not a lesson slug',
        'curriculum/coding/01-foundations/04-heap.md: viz heap-tree: more than 15 values will not fit. Trim the example',
        'curriculum/coding/02-empty/: no lessons',
        'curriculum/coding/03-orphan/_module.md is missing',
        'curriculum/cooking/: not one of the nine tracks',
        'curriculum/product/01-x/_module.md is missing',
        'curriculum/product/_track.md is missing',
        'notes/readme.md: not a curriculum page path',
      ].sort(),
    );
  });

  it('fails the whole assembly with a message listing the problems', () => {
    const pages = tree({ '01-a.md': lesson('x', [...LESSON_HEAD, 'prereqs:', '  - coding/nowhere/x']) });
    expect(() => assembleCurriculum(pages)).toThrow(new CurriculumError(['curriculum/coding/01-foundations/01-a.md: prereq "coding/nowhere/x" is not a lesson slug']));
    expect(new CurriculumError(['a', 'b']).message).toBe('2 curriculum problem(s):\n  a\n  b');
  });

  it('reports a track without modules', () => {
    expect(problemsOf([{ sourcePath: 'curriculum/finance/_track.md', markdown: '---\ntitle: F\nsummary: f\n---\n' }])).toEqual(['curriculum/finance/: no modules']);
  });
});

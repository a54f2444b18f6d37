// @vitest-environment node
import { describe, expect, test } from 'vitest';
import {
  answerAfterGrade,
  DEFAULT_SYSTEM_DESIGN_GUIDE,
  extractGuideSections,
  firstMermaid,
  isRichSystemDesignGuide,
  mermaidBlock,
  mermaidSource,
  resolveGuideMarkdown,
} from './guide';

const SECTIONS = [
  "What's being tested",
  'Architecture',
  'Core knowledge',
  'Worked example',
  'A second angle',
  'Common pitfalls',
  'Trade-offs',
  'Interview tip',
  'Connections',
];

// A full guide of the question's own, long enough to count.
const RICH = `## What's being tested\n\nCaching.\n\n## Core KNOWLEDGE\n\n${'Detail. '.repeat(110).trim()}`;

describe('the default guide', () => {
  test('has its nine sections in order, each "## <title>", an empty line and its text, and one diagram', () => {
    const sections = extractGuideSections(DEFAULT_SYSTEM_DESIGN_GUIDE);
    expect(sections.map((s) => s.title)).toEqual(SECTIONS);
    for (const s of sections) expect(s.body).toMatch(new RegExp(`^## ${s.title}\\n\\n\\S`));
    expect(sections[1]!.body).toContain('```mermaid\nflowchart TD');
    expect(DEFAULT_SYSTEM_DESIGN_GUIDE.match(/```mermaid/g)).toHaveLength(1);
    expect(isRichSystemDesignGuide(DEFAULT_SYSTEM_DESIGN_GUIDE)).toBe(true);
  });
});

describe('resolveGuideMarkdown', () => {
  test('a prepared guide of 500 characters with a diagram: the default guide with that diagram and a notes section', () => {
    const prepared = `Think about hot links and expiry.\n\n\`\`\`mermaid\ngraph LR\nA[Client] --> B[Edge / CDN]\n\`\`\`\n\n${'Cache the redirects. '.repeat(20)}`.slice(
      0,
      500,
    );
    expect(prepared).toHaveLength(500);
    const guide = resolveGuideMarkdown(prepared);
    const sections = extractGuideSections(guide);
    expect(sections.map((s) => s.title)).toEqual([...SECTIONS, 'Problem-specific notes']);
    // The default diagram gave way to the question's, repaired for the renderer.
    expect(guide.match(/```mermaid/g)).toHaveLength(1);
    expect(sections[1]!.body).toContain('```mermaid\ngraph LR\nA[Client] --> B["Edge / CDN"]\n```');
    expect(guide).not.toContain('Load balancer"]');
    const notes = sections.at(-1)!.body;
    expect(notes.startsWith('## Problem-specific notes\n\nThink about hot links and expiry.\n\nCache the redirects.')).toBe(true);
    expect(notes).not.toContain('mermaid');
  });

  test.each([
    ['a full prepared guide', RICH, RICH],
    ['nothing prepared', undefined, DEFAULT_SYSTEM_DESIGN_GUIDE.trim()],
    ['white space', '  \n ', DEFAULT_SYSTEM_DESIGN_GUIDE.trim()],
  ])('%s', (_name, prepared, expected) => {
    expect(resolveGuideMarkdown(prepared)).toBe(expected);
  });

  test('a prepared diagram alone replaces the default one and adds no notes', () => {
    const guide = resolveGuideMarkdown('```mermaid\nflowchart LR\n  A --> B\n```');
    expect(guide).toContain('```mermaid\nflowchart LR\n  A --> B\n```');
    expect(guide).not.toContain('Problem-specific notes');
  });
});

describe('isRichSystemDesignGuide', () => {
  test.each([
    ['long with both headings', RICH, true],
    ['long with a curly apostrophe', RICH.replace("What's", 'What’s'), true],
    ['one character short', RICH.slice(0, 799), false],
    ['without the core knowledge heading', RICH.replace('## Core KNOWLEDGE', '## Basics'), false],
    ['with the headings inside lines', RICH.replace(/^## /gm, 'see ## '), false],
  ])('%s', (_name, text, rich) => {
    expect(text.length >= 800 || !rich).toBe(true);
    expect(isRichSystemDesignGuide(text)).toBe(rich);
  });
});

describe('Mermaid pieces', () => {
  test('the first diagram, its source from a block or bare, and a block of it', () => {
    const md = 'Intro\n\n```Mermaid\nflowchart TD\n  A --> B\n```\n\n```mermaid\nflowchart LR\n  C --> D\n```';
    expect(firstMermaid(md)).toBe('flowchart TD\n  A --> B');
    expect(firstMermaid('no diagram')).toBe('');
    expect(mermaidSource('```mermaid\nflowchart LR\n  A[Web / App] --> B\n```')).toBe('flowchart LR\n  A["Web / App"] --> B');
    expect(mermaidSource('```\nflowchart LR\n  A --> B\n```')).toBe('flowchart LR\n  A --> B');
    expect(mermaidSource('  flowchart LR\n  A --> B  ')).toBe('flowchart LR\n  A --> B');
    expect(mermaidBlock('flowchart LR\n  A --> B')).toBe('```mermaid\nflowchart LR\n  A --> B\n```');
  });
});

describe('the answer shown after a grade', () => {
  const guideOf = (prepared?: string) => resolveGuideMarkdown(prepared);
  test.each([
    ['a full guide as the answer', RICH, 'short prepared text', RICH],
    ['a short answer and no full prepared guide', 'Use a cache.', 'short prepared text', `Use a cache.\n\n---\n\n${guideOf('short prepared text')}`],
    ['a short answer beside a full prepared guide', 'Use a cache.', RICH, 'Use a cache.'],
    ['no answer', '  ', RICH, RICH],
    ['no answer and nothing prepared', '', undefined, guideOf()],
  ])('%s', (_name, answer, prepared, expected) => {
    expect(answerAfterGrade(answer, prepared)).toBe(expected);
  });
});

// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { structureDocumentText } from './layout';

const RESUME = `J A N E   D O E
jane.doe@example.com | +1 (555) 123-4567 | linkedin.com/in/janedoe

PROFESSIONAL SUMMARY
Backend engineer with eight years of experience building data platforms and
developer tools for high-growth companies.

EXPERIENCE
Senior Software Engineer, Acme Corp
Jan 2020 – Present
• Led the migration of the billing pipeline to event sourcing, cutting month-end
  close from five days to one.
• Mentored four engineers
    ◦ Ran the weekly design review
Software Engineer, Initech
2016 – 2019
• Built the internal deploy tool used by 200 engineers.

EDUCATION
B.Sc. Computer Science, State University (2012 - 2016)

                                                              1
\f`;

const RESUME_MD = `# JANE DOE

jane.doe@example.com | +1 (555) 123-4567 | linkedin.com/in/janedoe

## PROFESSIONAL SUMMARY

Backend engineer with eight years of experience building data platforms and developer tools for high-growth companies.

## EXPERIENCE

### Senior Software Engineer, Acme Corp · Jan 2020 – Present

- Led the migration of the billing pipeline to event sourcing, cutting month-end close from five days to one.
- Mentored four engineers
  - Ran the weekly design review

### Software Engineer, Initech · 2016 – 2019

- Built the internal deploy tool used by 200 engineers.

## EDUCATION

### B.Sc. Computer Science, State University (2012 - 2016)`;

// A two-column page as the PDF reader gives it: the left column, a blank line, the right one.
const TWO_COLUMNS =
  'EXPERIENCE\nSenior Engineer, Acme\nJan 2020 - Present\nLed the billing rewrite and the\nmigration to event sourcing.\n' +
  '   • Python\n       ◦ Flask\n\nSKILLS\nPython, Go, SQL\nEDUCATION\nB.Sc. Computer Science\nState University\n\f';

describe('structureDocumentText', () => {
  it.each([
    ['a section word, a bullet and a nested one', 'SKILLS\n• Python\n  ◦ Flask', '## SKILLS\n\n- Python\n  - Flask'],
    ['two unindented glyphs stay on the top level', 'SKILLS\n• Python\n◦ Flask', '## SKILLS\n\n- Python\n- Flask'],
    ['an entry and its date line', 'Senior Engineer, Acme\nJan 2020 – Present', '### Senior Engineer, Acme · Jan 2020 – Present'],
    ['a page marker inside a hyphenated wrap', 'Some text about exam-\nPage 2 of 5\nple text here', 'Some text about example text here'],
    ['letter-spaced heading', 'S K I L L S   A N D   T O O L S\nPython and things', '## SKILLS AND TOOLS\n\nPython and things'],
    ['a section word with a colon', 'Experience:\nDid stuff', '## Experience\n\nDid stuff'],
    ['a ")" marker', '3) Built the pipeline', '3. Built the pipeline'],
    ['empty', '', ''],
    ['blanks and form feeds only', ' \f\f  \n\t\n', ''],
    ['markdown only cleaned', '# Notes\r\n\r\n\r\n\r\n- a\u00A0b\uFB01\t ', '# Notes\n\n- a bfi'],
    ['a fence anywhere', 'intro\n```\nx = 1\n```', 'intro\n```\nx = 1\n```'],
    ['a table row', '| a | b |\nplain', '| a | b |\nplain'],
    ['dash lists at two levels', '- top\n  - nested', '- top\n  - nested'],
    ['invisible characters and soft hyphens go', 'co\u00ADop\u200Beration', 'cooperation'],
    ['page markers of every shape', 'Intro line and\n- 2 -\n3 / 9\npage 4\nOutro line', 'Intro line and Outro line'],
    ['an open parenthesis continues', 'Led a team (of five\nEngineers)', 'Led a team (of five Engineers)'],
    ['a trailing joining word continues', 'Worked with\nPartners', 'Worked with Partners'],
    ['a line ending in ":" starts anew', 'First part\nWhat I used:', 'First part\n\nWhat I used:'],
    ['"o" bullets and numbered items', 'o Python\n1. First\n12. Twelfth', '- Python\n1. First\n12. Twelfth'],
    ['a numeric date range', 'Analyst, Initech\n03/2018 – 05/2020', '### Analyst, Initech · 03/2018 – 05/2020'],
    ['a contact line never takes a date', 'jane@example.com\n2019 - 2020', 'jane@example.com\n\n### 2019 - 2020'],
    [
      'a long first line is no title',
      'A very long first line that goes on well beyond sixty characters of text\n\nSKILLS',
      'A very long first line that goes on well beyond sixty characters of text\n\n## SKILLS',
    ],
    [
      'a wrapped full-width line continues, a short one ends the paragraph',
      'This first line of the paragraph is long enough to wrap\nShort line\nNew Sentence here',
      'This first line of the paragraph is long enough to wrap Short line\n\nNew Sentence here',
    ],
    ['depth at most two', '• a\n  ◦ b\n    ▪ c\n      ■ d', '- a\n  - b\n    - c\n    - d'],
    ['double spaces collapse on a join', 'one  two and\nthree   four', 'one two and three four'],
  ])('%s', (_name, input, expected) => {
    expect(structureDocumentText(input)).toBe(expected);
  });

  it('reads a résumé as headings and nested lists', () => {
    expect(structureDocumentText(RESUME)).toBe(RESUME_MD);
  });

  it('reads a two-column page column by column', () => {
    expect(structureDocumentText(TWO_COLUMNS)).toBe(
      [
        '# EXPERIENCE',
        '### Senior Engineer, Acme · Jan 2020 - Present',
        'Led the billing rewrite and the migration to event sourcing.',
        '- Python\n  - Flask',
        '## SKILLS',
        'Python, Go, SQL',
        '## EDUCATION',
        'B.Sc. Computer Science',
        'State University',
      ].join('\n\n'),
    );
  });
});

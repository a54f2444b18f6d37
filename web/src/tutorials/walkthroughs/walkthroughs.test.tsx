import { render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { PROMPT_DEFS, PROMPT_OVERRIDES } from '../../ai';
import { TRACK_KEYS } from '../pipeline/types';
import { ExampleQuestions } from './ExampleQuestions';
import { provideQuestionBank } from './bank';
import { CAPTION } from './diagrams';
import { parseSteps, stepHeading } from './parseSteps';
import { WALKTHROUGH_DEFAULT } from './texts';
import { WorkedExample } from './WorkedExample';

afterEach(() => {
  PROMPT_OVERRIDES.clear();
  provideQuestionBank(null);
});

describe('parseSteps', () => {
  it.each([
    ['text without headings', 'Just one idea.\n\nTwo lines.', [{ title: null, body: 'Just one idea.\n\nTwo lines.' }]],
    [
      'a preface and steps',
      'Intro\n### Step 1: Ask\nWhy?\n\n### Step 2: Answer\nBecause.',
      [
        { title: null, body: 'Intro' },
        { title: 'Step 1: Ask', body: 'Why?' },
        { title: 'Step 2: Answer', body: 'Because.' },
      ],
    ],
    [
      'a heading that is not at a line start',
      'See ### not a step\n### Real\nbody',
      [
        { title: null, body: 'See ### not a step' },
        { title: 'Real', body: 'body' },
      ],
    ],
    ['empty pieces', '\n\n### A\nx\n\n   \n', [{ title: 'A', body: 'x' }]],
  ])('splits %s', (_case, text, steps) => {
    expect(parseSteps(text)).toEqual(steps);
  });

  it('drops the step number from a title', () => {
    expect(stepHeading('Step 4: Action')).toBe('Action');
    expect(stepHeading('Why it works')).toBe('Why it works');
  });
});

describe('walkthroughs', () => {
  it('gives every topic a walkthrough in the catalogue, and the full loop ten steps', () => {
    render(<WorkedExample category="coding" />);
    for (const topic of TRACK_KEYS) {
      const def = PROMPT_DEFS.find((d) => d.key === `tutorial.${topic}.walkthrough`);
      expect(def?.default).toBe(WALKTHROUGH_DEFAULT[topic]);
      const steps = parseSteps(WALKTHROUGH_DEFAULT[topic]);
      steps.forEach((s, k) => expect(s.title).toMatch(new RegExp(`^Step ${k + 1}: `)));
    }
    expect(parseSteps(WALKTHROUGH_DEFAULT.full_loop)).toHaveLength(10);
    expect(CAPTION.product).toBe('CIRCLES: comprehend, identify, report, cut, list, evaluate, summarize, in order.');
  });

  // The question comes first and the reasons last; each step between says what is tested, what
  // weak answers do and what the strong version sounds like, in that order and with text after
  // each label.
  it.each(TRACK_KEYS.map((topic) => [topic]))('builds the %s answer with weak and strong parts in every middle step', (topic) => {
    const steps = parseSteps(WALKTHROUGH_DEFAULT[topic]);
    expect(steps.length).toBeGreaterThanOrEqual(4);
    for (const step of steps.slice(1, -1)) {
      const parts = /^\*\*What is being tested:\*\*\s*\S[\s\S]*?\n\n\*\*Weak answers\*\*\s*\S[\s\S]*?\n\n\*\*Strong version:\*\*\s*\S/.exec(step.body);
      expect(parts, `${topic}: ${step.title}`).not.toBeNull();
    }
  });

  it('numbers cards by position and titles them without "Step <n>:"', () => {
    PROMPT_OVERRIDES.set('tutorial.behavioral.walkthrough', 'Preface\n### Step 4: Action\nDo it.');
    render(<WorkedExample category="behavioral" />);
    const cards = within(screen.getByRole('list', { name: 'Worked walkthrough' })).getAllByRole('listitem');
    expect(cards).toHaveLength(2);
    expect(cards[1]).toHaveTextContent(/^2Action/);
  });

  it('uses a hosted override of the coding walkthrough', () => {
    PROMPT_OVERRIDES.set('tutorial.coding.walkthrough', '### Step 1: Replaced\nNew text.');
    render(<WorkedExample category="coding" />);
    expect(screen.getByText('Replaced')).toBeInTheDocument();
    expect(screen.queryByText(/Given a string, return the length/)).toBeNull();
  });
});

describe('ExampleQuestions', () => {
  it('asks the bank for the topic and shows one model answer at a time', async () => {
    const asked: unknown[] = [];
    provideQuestionBank({
      async examples(filter, limit) {
        asked.push({ filter, limit });
        return [
          { id: 'q1', companyName: 'Acme', difficulty: 'hard', question: 'Size the **market**.', modelAnswer: 'Start from households.' },
          { id: 'q2', companyName: null, difficulty: null, question: 'Second?', modelAnswer: 'Second answer.' },
        ];
      },
      format: (q) => q.replace('Size', 'Estimate'),
    });
    render(<ExampleQuestions category="product" role="Management Consultant" limit={2} />);
    expect(await screen.findByText('Acme')).toBeInTheDocument();
    expect(asked).toEqual([{ filter: { category: 'product', role: 'Management Consultant' }, limit: 2 }]);
    expect(screen.getByText('hard')).toBeInTheDocument();
    expect(await screen.findByText(/Estimate the/)).toBeInTheDocument();
    const [first, second] = screen.getAllByRole('button', { name: 'Show model answer' });
    first!.click();
    expect(await screen.findByText('Start from households.')).toBeInTheDocument();
    second!.click();
    expect(await screen.findByText('Second answer.')).toBeInTheDocument();
    expect(screen.queryByText('Start from households.')).toBeNull();
    expect(screen.getByRole('button', { name: 'Hide model answer' })).toBeInTheDocument();
  });
});

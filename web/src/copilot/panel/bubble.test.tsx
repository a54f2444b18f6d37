// A stored answer as the thread shows it: a triage tag left in its text (stored by an earlier
// version, or synchronised from another device) is not shown, nor copied; an answer that streamed
// in keeps the bubble (and the rendered Markdown) it streamed into once it is stored.
import { render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { Conversation, Message } from '../../data';
import { Bubble, ResultsSection } from './ResultsSection';

describe('a stored answer', () => {
  it.each([
    ['transcript', '[ANSWER: Current role]\nI lead the platform team.', 'I lead the platform team.'],
    ['chat', '[NOTE: Recap] They asked about your role.', 'They asked about your role.'],
  ] as const)('in the %s thread shows no triage tag', async (variant, content, shown) => {
    const { container } = render(<Bubble role="assistant" content={content} variant={variant} />);
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(container.textContent).not.toMatch(/\[(ANSWER|NOTE)/);
  });

  it('leaves a heard line as it was said', () => {
    render(<Bubble role="user" content="[NOTE: this] is what they said" speaker="Them" variant="transcript" />);
    expect(screen.getByText('[NOTE: this] is what they said')).toBeInTheDocument();
  });
});

describe('an answer that streamed in', () => {
  const conversation = (messages: Message[]): Conversation => ({ id: 'c1', title: '', messages, createdAt: 0, updatedAt: 0 });
  const heard: Message = { id: 'h1', role: 'user', content: 'What is your current role?', timestamp: 1, speaker: 'Them' };
  const text = '## Role\n\nI lead the **platform** team.\n\n- hiring\n- the roadmap';
  const answer: Message = { id: 'a1', role: 'assistant', content: `[ANSWER: Current role]\n${text}`, timestamp: 2, triageMode: 'answer', triageTopic: 'Current role' };
  const props = { variant: 'transcript', liveQuestion: '', liveCitations: [], active: true } as const;

  it.each([
    ['once stored, stays the bubble it streamed into, its Markdown not rendered anew', [heard, answer], 1],
    ['that ends with nothing stored leaves the thread as it was', [heard], 0],
  ])('%s', async (_name, stored, answers) => {
    const view = render(
      <ResultsSection {...props} conversation={conversation([heard])} liveResponse={text} liveTriageMode="answer" liveTriageTopic="Current role" isLiveProcessing />,
    );
    const live = await screen.findByTestId('live-transcript');
    await waitFor(() => expect(live.querySelector('.tv-md:not([data-loading]) ul')).not.toBeNull(), { timeout: 15_000 });
    const rendered = live.querySelector('.tv-md')!;
    const list = rendered.querySelector('ul')!;

    view.rerender(<ResultsSection {...props} conversation={conversation(stored)} liveResponse={text} isLiveProcessing={false} />);

    expect(screen.queryByTestId('live-transcript')).toBeNull();
    const shown = view.container.querySelectorAll('[data-role="assistant"]');
    expect(shown).toHaveLength(answers);
    if (answers === 0) return;
    const bubble = shown[0]!;
    expect(bubble.querySelector('.tv-md')).toBe(rendered);
    await waitFor(() => expect(rendered.hasAttribute('data-streaming')).toBe(false));
    // The same elements, with the text as a stored answer shows it: no tag, the heading named.
    expect(rendered.querySelector('ul')).toBe(list);
    expect(rendered.textContent).toContain('I lead the platform team.');
    expect(bubble.textContent).not.toMatch(/\[ANSWER/);
    expect([...rendered.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['hiring', 'the roadmap']);
    expect(within(bubble as HTMLElement).getByTestId('triage-heading').textContent).toContain('Current role');
    expect(within(bubble as HTMLElement).getByRole('button', { name: /Copy/ })).toBeInTheDocument();
  });
});

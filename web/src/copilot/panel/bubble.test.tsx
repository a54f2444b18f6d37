// A stored answer as the thread shows it: a triage tag left in its text (stored by an earlier
// version, or synchronised from another device) is not shown, nor copied.
import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Bubble } from './ResultsSection';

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

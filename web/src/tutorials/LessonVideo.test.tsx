import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { LessonVideo } from './LessonVideo';
import type { VideoBlock } from './pipeline/types';

const VIDEO: VideoBlock = {
  type: 'video',
  id: 'dQw4w9WgXcQ',
  title: 'A talk',
  channel: 'Conf',
  length: '10:05',
  note: 'Skip the intro.',
  chapters: [
    { at: 0, label: 'Intro' },
    { at: 90, label: 'Setup' },
  ],
};

describe('LessonVideo', () => {
  it('shows the card, plays in the privacy-enhanced player, and restarts at a chapter', () => {
    render(<LessonVideo block={VIDEO} />);
    expect(screen.getByText('Watch')).toBeInTheDocument();
    expect(screen.getByText('Conf · 10:05')).toBeInTheDocument();
    expect(screen.getByText('Skip the intro.')).toBeInTheDocument();
    expect(screen.getByText('Jump to the part you need')).toBeInTheDocument();
    expect(document.querySelector('img')).toHaveAttribute('src', 'https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg');
    // A thumbnail that cannot load goes quietly; the title stays.
    fireEvent.error(document.querySelector('img')!);
    expect(document.querySelector('img')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Play A talk' }));
    const src = () => new URL(document.querySelector('iframe')!.getAttribute('src')!);
    expect(src().origin + src().pathname).toBe('https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ');
    expect(Object.fromEntries(src().searchParams)).toEqual({ autoplay: '1', rel: '0', modestbranding: '1', start: '0' });
    fireEvent.click(screen.getByRole('button', { name: /1:30 Setup/ }));
    expect(src().searchParams.get('start')).toBe('90');
    expect(screen.getByRole('button', { name: /1:30 Setup/ })).toHaveAttribute('aria-current', 'true');
    expect(screen.getByRole('button', { name: /0:00 Intro/ })).not.toHaveAttribute('aria-current');
  });
});

import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { FakePageApi } from '../bridge/testing/fakePageApi';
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

// The program's video settings, as `get_video_settings` gives them.
function settings(thumbnailsUrl: string, playerUrl: string): FakePageApi {
  return new FakePageApi({ label: 'dashboard', commands: { get_video_settings: () => ({ thumbnailsUrl, playerUrl }) } }).install();
}

const playButton = () => screen.getByRole('button', { name: /A talk$/ });

describe('LessonVideo', () => {
  it('shows the card, plays in the player of the setting, and restarts at a chapter', async () => {
    const api = settings('https://thumbs.example', 'https://player.example:8443');
    render(<LessonVideo block={VIDEO} />);
    expect(screen.getByText('Watch')).toBeInTheDocument();
    expect(screen.getByText('Conf · 10:05')).toBeInTheDocument();
    expect(screen.getByText('Skip the intro.')).toBeInTheDocument();
    expect(screen.getByText('Jump to the part you need')).toBeInTheDocument();
    await waitFor(() => expect(document.querySelector('img')).toHaveAttribute('src', 'https://thumbs.example/vi/dQw4w9WgXcQ/hqdefault.jpg'));
    expect(api.callsOf('get_video_settings')).toHaveLength(1);
    // A thumbnail that cannot load goes quietly; the title stays.
    fireEvent.error(document.querySelector('img')!);
    expect(document.querySelector('img')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Play A talk' }));
    const src = () => new URL(document.querySelector('iframe')!.getAttribute('src')!);
    expect(src().origin + src().pathname).toBe('https://player.example:8443/embed/dQw4w9WgXcQ');
    expect(Object.fromEntries(src().searchParams)).toEqual({ autoplay: '1', rel: '0', modestbranding: '1', start: '0' });
    // The player plays in a sandbox: its own scripts at its own origin, full screen, nothing else.
    expect(document.querySelector('iframe')!.getAttribute('sandbox')).toBe('allow-scripts allow-same-origin allow-presentation');
    fireEvent.click(screen.getByRole('button', { name: /1:30 Setup/ }));
    expect(src().searchParams.get('start')).toBe('90');
    expect(screen.getByRole('button', { name: /1:30 Setup/ })).toHaveAttribute('aria-current', 'true');
    expect(screen.getByRole('button', { name: /0:00 Intro/ })).not.toHaveAttribute('aria-current');
  });

  it.each([
    ['neither host is set', () => settings('', '')],
    ['the hosts are no http(s) origins', () => settings('javascript:alert(1)', 'file:///tmp/player')],
    ['the program cannot say', () => new FakePageApi({ label: 'dashboard' }).install()],
  ])('fetches nothing and does not play when %s', async (_case, install) => {
    const api = install();
    render(<LessonVideo block={VIDEO} />);
    await waitFor(() => expect(api.callsOf('get_video_settings')).toHaveLength(1));
    // Let the settings' answer land.
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(document.querySelector('img')).toBeNull();
    expect(playButton()).toBeDisabled();
    expect(screen.getByRole('button', { name: /1:30 Setup/ })).toBeDisabled();
    fireEvent.click(playButton());
    expect(document.querySelector('iframe')).toBeNull();
    // The card still reads.
    expect(screen.getByText('Conf · 10:05')).toBeInTheDocument();
    expect(screen.getByText('A talk')).toBeInTheDocument();
  });

  it('shows the thumbnail of a set host without playing when only the player is unset', async () => {
    settings('https://thumbs.example', '');
    render(<LessonVideo block={VIDEO} />);
    await waitFor(() => expect(document.querySelector('img')).toHaveAttribute('src', 'https://thumbs.example/vi/dQw4w9WgXcQ/hqdefault.jpg'));
    expect(playButton()).toBeDisabled();
  });
});

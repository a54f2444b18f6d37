import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { setSpeechEnvironment } from './player';
import { SpeakButton } from './SpeakButton';
import { fakeSpeech, type FakeSpeech } from './testing/fakeSpeech';

let fake: FakeSpeech;

beforeEach(() => {
  fake = fakeSpeech();
  setSpeechEnvironment(fake.env);
});
afterEach(() => setSpeechEnvironment(null));

const button = () => screen.getByRole('button');

async function flush() {
  await act(async () => {
    for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
  });
}

describe('SpeakButton', () => {
  test('reads the answer as speech text: loading, speaking from the first sound, idle at the end', async () => {
    render(<SpeakButton content={'## Answer\n\n**Use** a `Map`.\n\n```js\nconst m = new Map();\n```'} voice="john" skipCode />);
    expect(button()).toHaveTextContent('Listen to this answer');
    expect(button()).toHaveAttribute('title', 'Listen');

    fireEvent.click(button());
    expect(button()).toHaveAttribute('data-state', 'loading');
    expect(button()).toHaveTextContent('Stop reading aloud');
    expect(button()).toHaveAttribute('title', 'Stop');
    await flush();
    expect(fake.requests.map((r) => [r.text, r.voice, r.speed])).toEqual([['Answer.', 'john', 1.15]]);

    fake.requests[0]!.resolve();
    await flush();
    expect(button()).toHaveAttribute('data-state', 'speaking');
    expect(fake.requests.map((r) => r.text)).toEqual(['Answer.', 'Use a Map.']);
    fake.requests[1]!.resolve();
    fake.audios[0]!.finish();
    await flush();
    expect(button()).toHaveAttribute('data-state', 'speaking');
    fake.audios[1]!.finish();
    await flush();
    expect(button()).toHaveAttribute('data-state', 'idle');
    expect(button()).toHaveTextContent('Listen to this answer');
  });

  test('a click while speaking stops it; content with nothing to say does nothing', async () => {
    const { unmount } = render(<SpeakButton content="Short answer." />);
    fireEvent.click(button());
    await flush();
    fake.requests[0]!.resolve();
    await flush();
    const audio = fake.audios[0]!;
    fireEvent.click(button());
    expect(audio.paused).toBe(true);
    expect(button()).toHaveAttribute('data-state', 'idle');
    unmount();

    render(<SpeakButton content={'```\ncode only\n```'} skipCode />);
    fireEvent.click(button());
    await flush();
    expect(button()).toHaveAttribute('data-state', 'idle');
    expect(fake.requests).toHaveLength(1);
  });

  test('leaving the view stops the speech it started, and only that', async () => {
    const { unmount } = render(<SpeakButton content="Read me." />);
    fireEvent.click(button());
    await flush();
    fake.requests[0]!.resolve();
    await flush();
    unmount();
    expect(fake.audios[0]!.paused).toBe(true);

    // A button that is idle leaves another's speech alone.
    const idle = render(<SpeakButton content="Other." />);
    const speaking = render(<SpeakButton content="Mine." />);
    fireEvent.click(within(speaking.container).getByRole('button'));
    await flush();
    fake.requests[1]!.resolve();
    await flush();
    idle.unmount();
    expect(fake.audios[1]!.paused).toBe(false);
  });
});

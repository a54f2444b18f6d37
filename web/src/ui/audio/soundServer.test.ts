// The words the pages look for are the ones the back end writes.
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { SOUND_SERVER_UNREACHABLE, soundServerProblem } from './soundServer';

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '../../../..');

describe('the unreachable sound server', () => {
  it("is named in the back end's words", () => {
    const header = readFileSync(join(REPO, 'src/speaker/include/speaker/audio_host.h'), 'utf8');
    expect(header).toContain(`kSoundServerUnreachable = "${SOUND_SERVER_UNREACHABLE}";`);
  });

  it.each<[unknown, string | null]>([
    ['Failed to get output devices: cannot connect to the sound server: Connection refused', 'cannot connect to the sound server: Connection refused'],
    [new Error('Failed to access system audio: cannot connect to the sound server: Timeout'), 'cannot connect to the sound server: Timeout'],
    ['Failed to get output devices: timed out waiting for the list of output devices', null],
    ['No default output device found', null],
  ])('%s reads as %s', (error, expected) => {
    expect(soundServerProblem(error)).toBe(expected);
  });
});

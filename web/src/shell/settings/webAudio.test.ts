// The test chime against a recording stand-in for the Web Audio API: the two notes and the
// envelope, the chosen output when the page can route to it, the default output otherwise, and
// the context let go once the chime has played.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { playTestChime } from './webAudio';

type Call = [string, ...unknown[]];

function param(log: Call[], name: string) {
  return {
    setValueAtTime: (v: number, t: number) => log.push([`${name}.set`, v, t]),
    exponentialRampToValueAtTime: (v: number, t: number) => log.push([`${name}.ramp`, v, t]),
  };
}

// One AudioContext class per case; `routing` says what setSinkId does (absent: the page cannot route).
function installAudio(routing?: 'works' | 'fails') {
  const log: Call[] = [];
  class FakeContext {
    currentTime = 5;
    destination = { name: 'destination' };
    setSinkId?: (id: string) => Promise<void>;
    constructor() {
      if (routing)
        this.setSinkId = async (id: string) => {
          log.push(['setSinkId', id]);
          if (routing === 'fails') throw new Error('no such device');
        };
    }
    createOscillator() {
      const osc = {
        type: '',
        frequency: param(log, 'frequency'),
        onended: null as null | (() => void),
        connect: (to: unknown) => log.push(['osc.connect', to === this.destination ? 'destination' : 'gain']),
        start: (t: number) => log.push(['osc.start', t]),
        stop: (t: number) => {
          log.push(['osc.stop', t, osc.type]);
          queueMicrotask(() => osc.onended?.());
        },
      };
      return osc;
    }
    createGain() {
      return { gain: param(log, 'gain'), connect: (to: unknown) => log.push(['gain.connect', to === this.destination ? 'destination' : 'other']) };
    }
    close() {
      log.push(['close']);
      return Promise.resolve();
    }
  }
  vi.stubGlobal('AudioContext', FakeContext);
  return log;
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const of = (log: Call[], prefix: string) => log.filter(([name]) => name.startsWith(prefix)).map(([name, ...rest]) => [name.slice(prefix.length), ...rest]);

describe('the test chime', () => {
  it.each<[string, 'works' | 'fails' | undefined, string | undefined, string[]]>([
    ['routed to the chosen output', 'works', 'spk-1', ['spk-1']],
    ['on the default output when routing to the chosen one fails', 'fails', 'spk-1', ['spk-1']],
    ['on the default output when the page cannot route', undefined, 'spk-1', []],
    ['on the default output when no device matched the chosen name', 'works', undefined, []],
  ])('plays 660 then 880 Hz %s, and lets the context go', async (_case, routing, sinkId, routedTo) => {
    const log = installAudio(routing);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await playTestChime(sinkId);

    // The route is chosen before a sound is made; the context is closed once the chime ended.
    expect(of(log, 'setSinkId').map(([, id]) => id)).toEqual(routedTo);
    const names = log.map(([name]) => name);
    if (routedTo.length) expect(names.indexOf('setSinkId')).toBeLessThan(names.indexOf('osc.start'));
    expect(names.at(-1)).toBe('close');
    expect(names.filter((n) => n === 'close')).toHaveLength(1);
    expect(warn).toHaveBeenCalledTimes(routing === 'fails' && sinkId ? 1 : 0);

    // A sine of 660 Hz switching to 880 Hz after 0.22 s; the gain rises from 0.0001 to 0.3 in
    // 0.03 s and falls back by 0.7 s; stopped at 0.72 s; heard through the gain.
    expect(of(log, 'frequency.')).toEqual([
      ['set', 660, 5],
      ['set', 880, 5.22],
    ]);
    expect(of(log, 'gain.').filter(([what]) => what !== 'connect')).toEqual([
      ['set', 0.0001, 5],
      ['ramp', 0.3, 5.03],
      ['ramp', 0.0001, 5.7],
    ]);
    expect(of(log, 'osc.')).toEqual(
      expect.arrayContaining([
        ['connect', 'gain'],
        ['start', 5],
        ['stop', 5.72, 'sine'],
      ]),
    );
    expect(of(log, 'gain.connect')).toEqual([['', 'destination']]);
  });
});

// Listening on and off against the fake page API: access, the device, failures, and a capture
// left running by a page that went away.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakePageApi, type CommandHandlers } from '../../bridge/testing/fakePageApi';
import { fakeHost } from '../testing/engineHost';
import { Listening, outputDeviceArg } from './listening';
import type { StatePatch } from './store';

const settle = () => new Promise((r) => setTimeout(r, 0));

function setup(commands: CommandHandlers = {}, state: StatePatch = {}) {
  const api = new FakePageApi({
    label: 'main',
    commands: {
      check_system_audio_access: () => true,
      start_system_audio_capture: () => null,
      stop_system_audio_capture: () => null,
      stop_mic_capture: () => null,
      get_capture_status: () => false,
      ...commands,
    },
  }).install();
  const host = fakeHost(state);
  const calls: string[] = [];
  const listening = new Listening({
    ...host,
    outputDeviceId: () => 'alsa_output.hdmi',
    grow: () => calls.push('grow'),
    beginPeriod: async () => {
      calls.push('begin');
    },
    endPeriod: () => calls.push('end'),
    flush: async () => {
      calls.push('flush');
    },
  });
  return { api, host, calls, listening };
}

afterEach(() => vi.restoreAllMocks());

describe('starting and stopping', () => {
  it('starts the capture on the chosen device with the settings in use, in a new period', async () => {
    const { api, host, calls, listening } = setup();
    await listening.start();
    expect(calls).toEqual(['begin']);
    expect(host.state()).toMatchObject({ capturing: true, isPaused: false, setupRequired: false, error: '' });
    expect(api.calls.map((c) => c.cmd).filter((c) => c !== 'check_system_audio_access')).toEqual(['stop_system_audio_capture', 'start_system_audio_capture']);
    expect(api.callsOf('start_system_audio_capture')).toEqual([{ vadConfig: host.state().vadConfig, deviceId: 'alsa_output.hdmi' }]);
  });

  it.each([
    ['', null],
    ['default', null],
    ['alsa_output.hdmi', 'alsa_output.hdmi'],
  ])('asks for the output %j as %j', (id, arg) => {
    expect(outputDeviceArg(id)).toBe(arg);
  });

  it('shows the access flow without access, and begins nothing', async () => {
    const { api, host, calls, listening } = setup({ check_system_audio_access: () => false });
    await listening.start();
    expect(host.state()).toMatchObject({ setupRequired: true, isPopoverOpen: true, capturing: false });
    expect(calls).toEqual(['grow']);
    expect(api.callsOf('start_system_audio_capture')).toEqual([]);
  });

  it('stays on with the back end’s error shown when the capture does not start', async () => {
    const { host, calls, listening } = setup({
      start_system_audio_capture: () => {
        throw 'Capture already running';
      },
    });
    await listening.start();
    expect(host.state()).toMatchObject({ capturing: true, error: 'Capture already running', isPopoverOpen: true });
    expect(calls).toEqual(['begin', 'grow']);
  });

  it('stops, clears what is shown of listening, writes what is unsaved, and says when the stop failed', async () => {
    const { host, calls, listening } = setup(
      {
        stop_system_audio_capture: () => {
          throw 'no capture';
        },
      },
      { capturing: true, isPaused: true, lastTranscription: 'Heard', lastAIResponse: 'Answer', error: 'Old error' },
    );
    await listening.stop();
    expect(calls).toEqual(['end', 'flush']);
    expect(host.state()).toMatchObject({ capturing: false, isPaused: false, lastTranscription: '', lastAIResponse: '', error: 'Failed to stop capture: no capture' });
  });

  it('pauses and resumes the system capture, and says when resuming failed', async () => {
    let resumable = true;
    const { api, host, listening } = setup(
      {
        start_system_audio_capture: () => {
          if (!resumable) throw 'device gone';
          return null;
        },
      },
      { capturing: true },
    );
    await listening.pause();
    expect(host.state().isPaused).toBe(true);
    expect(api.callsOf('stop_system_audio_capture')).toHaveLength(1);
    await listening.resume();
    expect(host.state()).toMatchObject({ isPaused: false, capturing: true, error: '' });
    resumable = false;
    await listening.resume();
    expect(host.state().error).toBe('Failed to resume: device gone');
  });
});

describe('the capture and the page', () => {
  it.each([
    ['stops a capture nobody listens to', true, () => {}, 1],
    ['leaves one this page started meanwhile', true, (l: Listening) => void l.start(), 1],
    ['leaves the back end alone when nothing runs', false, () => {}, 0],
  ])('at attach %s', async (_name, running, meanwhile, stops) => {
    const { api, listening } = setup({ get_capture_status: () => running });
    listening.stopOrphan(() => true);
    meanwhile(listening);
    await settle();
    await settle();
    // A start stops what ran before it itself: that is its one stop.
    expect(api.callsOf('stop_system_audio_capture')).toHaveLength(stops);
  });

  it('stops the system and microphone captures when the page goes while listening', async () => {
    const { api, listening, host } = setup({}, { capturing: true, micEnabled: true });
    listening.stopForPage();
    await settle();
    expect(api.callsOf('stop_system_audio_capture')).toHaveLength(1);
    expect(api.callsOf('stop_mic_capture')).toHaveLength(1);
    host.set({ capturing: false });
    listening.stopForPage();
    await settle();
    expect(api.callsOf('stop_system_audio_capture')).toHaveLength(1);
  });
});

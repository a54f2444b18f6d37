import { describe, expect, it } from 'vitest';
import type { AudioDevice } from '../../bridge';
import { findMediaDevice, repairSelection } from './audioDevices';

const mic = (id: string, name: string, is_default = false): AudioDevice => ({ id, name, is_default });

describe('repairing the chosen devices', () => {
  const inputs = [mic('usb', 'USB Mic'), mic('builtin', 'Built-in Mic', true)];
  const outputs = [mic('spk', 'Speakers'), mic('hdmi', 'HDMI')];

  it('keeps listed choices, replaces stale ones by the default, else the first, else nothing', () => {
    const cases: Array<{
      name: string;
      input: [string, string];
      output: [string, string];
      inputs: AudioDevice[];
      outputs: AudioDevice[];
      want: [string, string, string, string];
      changed: boolean;
    }> = [
      { name: 'both listed', input: ['usb', 'USB Mic'], output: ['hdmi', 'HDMI'], inputs, outputs, want: ['usb', 'USB Mic', 'hdmi', 'HDMI'], changed: false },
      {
        name: 'input gone: the default',
        input: ['old', 'Old Mic'],
        output: ['hdmi', 'HDMI'],
        inputs,
        outputs,
        want: ['builtin', 'Built-in Mic', 'hdmi', 'HDMI'],
        changed: true,
      },
      {
        name: 'output gone, no default: the first',
        input: ['usb', 'USB Mic'],
        output: ['bt', 'Headset'],
        inputs,
        outputs,
        want: ['usb', 'USB Mic', 'spk', 'Speakers'],
        changed: true,
      },
      { name: 'nothing chosen yet', input: ['', ''], output: ['', ''], inputs, outputs, want: ['builtin', 'Built-in Mic', 'spk', 'Speakers'], changed: true },
      { name: 'no devices at all', input: ['usb', 'USB Mic'], output: ['spk', 'Speakers'], inputs: [], outputs: [], want: ['', '', '', ''], changed: true },
      { name: 'nothing chosen, nothing listed', input: ['', ''], output: ['', ''], inputs: [], outputs: [], want: ['', '', '', ''], changed: false },
    ];
    for (const c of cases) {
      const stored = { input: { id: c.input[0], name: c.input[1] }, output: { id: c.output[0], name: c.output[1] } };
      const { selection, changed } = repairSelection(stored, c.inputs, c.outputs);
      expect([selection.input.id, selection.input.name, selection.output.id, selection.output.name], c.name).toEqual(c.want);
      expect(changed, c.name).toBe(c.changed);
    }
  });
});

describe('finding the page media device for a chosen name', () => {
  const devices = [
    { deviceId: 'a', kind: 'audioinput', label: 'Monitor of Virtual_Speakers' },
    { deviceId: 'b', kind: 'audioinput', label: ' Virtual_Mic ' },
    { deviceId: 'c', kind: 'audiooutput', label: 'Virtual_Speakers' },
    { deviceId: 'd', kind: 'audioinput', label: 'USB' },
    { deviceId: 'e', kind: 'audioinput', label: '' },
  ];
  it('prefers the same label, then one containing the name, then one the name contains', () => {
    const cases: Array<[string, string, string | undefined]> = [
      ['audioinput', 'virtual_mic', 'b'],
      ['audioinput', 'Virtual_Speakers', 'a'], // contained in the monitor's label
      ['audiooutput', 'Virtual_Speakers', 'c'],
      ['audioinput', 'USB Audio Device', 'd'], // its label is contained in the name
      ['audioinput', 'Nothing like it', undefined],
      ['audioinput', '   ', undefined],
    ];
    for (const [kind, name, want] of cases) expect(findMediaDevice(devices, kind, name)?.deviceId, name).toBe(want);
  });
});

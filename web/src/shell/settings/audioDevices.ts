// Keeping the chosen audio devices valid against the lists the back end reports, and finding
// the page's own media device that corresponds to a chosen one.
import { type AudioDeviceChoice, type SelectedAudioDevices } from '../../app';
import type { AudioDevice } from '../../bridge';

const NONE: AudioDeviceChoice = { id: '', name: '' };

// The stored choice while its device is listed; otherwise the list's default device, else its
// first, else nothing.
function repairOne(choice: AudioDeviceChoice, list: readonly AudioDevice[]): AudioDeviceChoice {
  if (list.some((d) => d.id === choice.id)) return choice;
  const fallback = list.find((d) => d.is_default) ?? list[0];
  return fallback ? { id: fallback.id, name: fallback.name } : NONE;
}

// The selection with every stale side replaced, and whether anything changed (then it must be
// stored at once).
export function repairSelection(
  stored: SelectedAudioDevices,
  inputs: readonly AudioDevice[],
  outputs: readonly AudioDevice[],
): { selection: SelectedAudioDevices; changed: boolean } {
  const input = repairOne(stored.input, inputs);
  const output = repairOne(stored.output, outputs);
  const same = (a: AudioDeviceChoice, b: AudioDeviceChoice) => a.id === b.id && a.name === b.name;
  const changed = !same(input, stored.input) || !same(output, stored.output);
  return { selection: changed ? { input, output } : stored, changed };
}

// What a chooser shows for its selection: the name, marked when it is the default device.
export function deviceLabel(device: AudioDevice): string {
  return device.is_default ? `${device.name} (Default)` : device.name;
}

export interface MediaDeviceLike {
  deviceId: string;
  kind: string;
  label: string;
}

// The page's media device of `kind` whose label is the chosen name (letter case and outer spaces
// aside), else one whose label contains it, else one whose label it contains.
export function findMediaDevice<D extends MediaDeviceLike>(devices: readonly D[], kind: string, name: string): D | undefined {
  const wanted = name.trim().toLowerCase();
  if (!wanted) return undefined;
  const candidates = devices.filter((d) => d.kind === kind && d.label.trim() !== '').map((d) => ({ d, label: d.label.trim().toLowerCase() }));
  return candidates.find((c) => c.label === wanted)?.d ?? candidates.find((c) => c.label.includes(wanted))?.d ?? candidates.find((c) => wanted.includes(c.label))?.d;
}

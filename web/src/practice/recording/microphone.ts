// Opening the microphone for a spoken answer: the browser device that matches the input chosen
// in the audio settings, raw (no gain control, echo cancellation or noise suppression), the
// default device when that one will not open. Failures become the texts the answer box shows.

export interface MicDevice {
  kind: string;
  label: string;
  deviceId: string;
}

export interface MicEnv {
  enumerateDevices(): Promise<MicDevice[]>;
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
}

export const MIC_PERMISSION_DENIED = 'Microphone permission was denied. Allow mic access for this app, then try again.';
export const MIC_UNAVAILABLE = 'Could not access the microphone. Check permissions in Audio settings, or switch to Type.';
export const NO_AUDIO_CAPTURED = 'No audio captured. Try again.';
export const NOTHING_HEARD = 'Couldn’t hear anything. Try speaking a bit louder or longer.';
export const TRANSCRIPTION_FAILED = 'Transcription failed. Try typing instead.';
export const CAPTURE_FAILED_TITLE = 'Answer capture failed';

const RAW: MediaTrackConstraints = { autoGainControl: false, echoCancellation: false, noiseSuppression: false };

export const pageMicEnv = (): MicEnv => {
  const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  return {
    enumerateDevices: () => (media ? (media.enumerateDevices() as Promise<MicDevice[]>) : Promise.resolve([])),
    getUserMedia: (c) => (media ? media.getUserMedia(c) : Promise.reject(new Error('This window cannot open a microphone.'))),
  };
};

// By exact label, then a label containing the name, then a name containing the label.
export function matchMicrophone(devices: readonly MicDevice[], name: string): MicDevice | undefined {
  const wanted = name.trim().toLowerCase();
  if (!wanted) return undefined;
  const inputs = devices.filter((d) => d.kind === 'audioinput' && d.label.trim() !== '');
  const label = (d: MicDevice) => d.label.trim().toLowerCase();
  return inputs.find((d) => label(d) === wanted) ?? inputs.find((d) => label(d).includes(wanted)) ?? inputs.find((d) => wanted.includes(label(d)));
}

async function labelledDevices(env: MicEnv): Promise<MicDevice[]> {
  let list = await env.enumerateDevices();
  if (!list.some((d) => d.kind === 'audioinput' && d.label.trim() !== '')) {
    // The page sees labels only once it has had the microphone open.
    const probe = await env.getUserMedia({ audio: true });
    for (const t of probe.getTracks()) t.stop();
    list = await env.enumerateDevices();
  }
  return list;
}

export function isPermissionError(reason: unknown): boolean {
  const name = (reason as { name?: unknown } | null)?.name;
  return name === 'NotAllowedError' || name === 'SecurityError' || name === 'PermissionDeniedError';
}

// The microphone stream, or an error carrying the text to show.
export async function openMicrophone(inputName: string, env: MicEnv = pageMicEnv()): Promise<MediaStream> {
  let devices: MicDevice[] = [];
  try {
    if (inputName.trim()) devices = await labelledDevices(env);
  } catch (reason) {
    if (isPermissionError(reason)) throw new Error(MIC_PERMISSION_DENIED);
  }
  const device = matchMicrophone(devices, inputName);
  if (device) {
    try {
      return await env.getUserMedia({ audio: { ...RAW, deviceId: { exact: device.deviceId } } });
    } catch {
      // That one will not open: the default microphone instead.
    }
  }
  try {
    return await env.getUserMedia({ audio: RAW });
  } catch (reason) {
    throw new Error(isPermissionError(reason) ? MIC_PERMISSION_DENIED : MIC_UNAVAILABLE);
  }
}

// The draft with a transcript added after a blank line.
export function appendTranscript(draft: string, transcript: string): string {
  const t = transcript.trim();
  if (!t) return draft;
  return draft.trim() ? `${draft.replace(/\s+$/, '')}\n\n${t}` : t;
}

// The microphone while listening with it enabled: the back end captures it, its segments go to
// the engine, its levels to the level meter. Mounting again (a new input device) takes over;
// only the newest listener of the page starts or stops the back end's microphone capture.
import { useEffect, useRef } from 'react';
import { errorText, invoke, listen, type Unlisten } from '../../bridge';
import { MIC_LEVEL_EVENT, useApp } from '../../shell';
import type { SystemAudio } from './useSystemAudio';

const BANDS = 24;
const SILENT = new Array<number>(BANDS).fill(0);

let owner = 0;

export function micDeviceArgs(id: string): { deviceId?: string } {
  return id === '' || id === 'default' ? {} : { deviceId: id };
}

export function NativeMicListener({ systemAudio }: { systemAudio: SystemAudio }) {
  const { selectedAudioDevices } = useApp();
  const input = selectedAudioDevices.input.id;
  const audio = useRef(systemAudio);
  useEffect(() => {
    audio.current = systemAudio;
  });

  useEffect(() => {
    const me = ++owner;
    let mounted = true;
    const subscriptions: Unlisten[] = [];
    const superseded = () => !mounted || owner !== me;

    void (async () => {
      await invoke('stop_mic_capture').catch(() => {});
      if (superseded()) return;
      try {
        await invoke('start_mic_capture', micDeviceArgs(input));
      } catch (reason) {
        const message = errorText(reason);
        audio.current.setError(
          message ? `Couldn't start the microphone: ${message}` : "Couldn't start the microphone. Check System Settings → Privacy & Security → Microphone.",
        );
        return;
      }
      try {
        subscriptions.push(await listen('mic-speech-detected', (e) => void audio.current.handleMicSegment(e.payload)));
        subscriptions.push(
          await listen('mic-audio-level', (e) => {
            const levels = audio.current.isPaused ? SILENT : e.payload;
            window.dispatchEvent(new CustomEvent(MIC_LEVEL_EVENT, { detail: levels }));
          }),
        );
      } catch (reason) {
        console.error('Failed to listen to the microphone:', reason);
      }
      if (superseded()) {
        for (const un of subscriptions.splice(0)) un();
        invoke('stop_mic_capture').catch(() => {});
      }
    })();

    return () => {
      mounted = false;
      for (const un of subscriptions.splice(0)) un();
      if (owner === me) invoke('stop_mic_capture').catch(() => {});
    };
  }, [input]);

  return null;
}

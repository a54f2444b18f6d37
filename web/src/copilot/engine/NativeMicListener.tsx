// The microphone while listening with it enabled: mounted by the overlay bar, it keeps the back
// end's microphone open on the selected input device (the intake listens to it) and hands its
// segments to the engine. Mounting again (a new input device) takes over.
import { useEffect, useRef } from 'react';
import { useApp } from '../../app';
import { openMicrophone } from './intake';
import type { SystemAudio } from './useSystemAudio';

export function NativeMicListener({ systemAudio }: { systemAudio: SystemAudio }) {
  const { selectedAudioDevices } = useApp();
  const input = selectedAudioDevices.input.id;
  const audio = useRef(systemAudio);
  useEffect(() => {
    audio.current = systemAudio;
  });

  useEffect(
    () =>
      openMicrophone(input, {
        segment: (base64) => void audio.current.handleMicSegment(base64),
        paused: () => audio.current.isPaused,
        failed: (error) => audio.current.setError(error),
      }),
    [input],
  );

  return null;
}

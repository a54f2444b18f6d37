// The sound server that cannot be reached. The back end's device and capture commands begin
// their reason with the same words whenever it does not answer ("Failed to get output devices:
// cannot connect to the sound server: Connection refused"); pages that show devices or ask for
// access tell the user what is wrong and how to start it instead of showing no devices.
import { errorText } from '../../bridge';

export const SOUND_SERVER_UNREACHABLE = 'cannot connect to the sound server';

// The back end's reason when it is the unreachable sound server, else null.
export function soundServerProblem(error: unknown): string | null {
  const text = errorText(error);
  const at = text.indexOf(SOUND_SERVER_UNREACHABLE);
  return at < 0 ? null : text.slice(at);
}

export const SOUND_SERVER_TEXT = {
  title: 'The sound server is not reachable',
  body: "Tavelin hears your microphone and your system's sound through the sound server (PulseAudio or PipeWire's Pulse service), and it does not answer.",
  start: 'Start it, then check again:',
  commands: [
    ['PipeWire', 'systemctl --user start pipewire-pulse'],
    ['PulseAudio', 'pulseaudio --start'],
  ],
  retry: 'Check again',
} as const;

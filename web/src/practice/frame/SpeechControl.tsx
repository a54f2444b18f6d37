// The question's speech controls beside a workbench's question: pause while it is read, resume
// when paused, replay once it has finished.
import { Pause, Play, RotateCcw } from 'lucide-react';
import { Button } from '../../ui';

export interface SpeechControlProps {
  speaking: boolean;
  paused: boolean;
  onPause: () => void;
  onResume: () => void;
  onReplay: () => void;
  canReplay: boolean;
}

const PAUSE = 'Pause the question (start answering anytime)';
const RESUME = 'Resume the question';
const REPLAY = 'Replay the question';

export function SpeechControl({ speaking, paused, onPause, onResume, onReplay, canReplay }: SpeechControlProps) {
  if (paused) {
    return (
      <Button size="icon" variant="ghost" aria-label={RESUME} title={RESUME} onClick={onResume}>
        <Play size={16} />
      </Button>
    );
  }
  if (speaking) {
    return (
      <Button size="icon" variant="ghost" aria-label={PAUSE} title={PAUSE} onClick={onPause}>
        <Pause size={16} />
      </Button>
    );
  }
  if (!canReplay) return null;
  return (
    <Button size="icon" variant="ghost" aria-label={REPLAY} title={REPLAY} onClick={onReplay}>
      <RotateCcw size={16} />
    </Button>
  );
}

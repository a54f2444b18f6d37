import { LoaderCircle, Square, Volume2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Button } from '../../ui';
import { speakableChunksOf } from './chunking';
import { markdownToSpeech } from './markdownToSpeech';
import { DEFAULT_TTS_SPEED, DEFAULT_TTS_VOICE, cancelSpeech, speakSequence } from './player';
import styles from './speech.module.css';

export interface SpeakButtonProps {
  // Markdown to read aloud.
  content: string;
  voice?: string;
  // Leave code blocks out of what is read.
  skipCode?: boolean;
  className?: string;
}

type Phase = 'idle' | 'loading' | 'speaking';

// Reads an answer aloud; a second click stops it.
export function SpeakButton({ content, voice = DEFAULT_TTS_VOICE, skipCode = false, className }: SpeakButtonProps) {
  const [phase, setPhase] = useState<Phase>('idle');
  // The run this button started, while it lasts.
  const run = useRef(0);
  const active = useRef(false);

  useEffect(
    () => () => {
      if (active.current) cancelSpeech();
      active.current = false;
      run.current++;
    },
    [],
  );

  const onClick = () => {
    if (phase !== 'idle') {
      run.current++;
      active.current = false;
      cancelSpeech();
      setPhase('idle');
      return;
    }
    const text = markdownToSpeech(content, { stripCode: skipCode });
    if (!text) return;
    const chunks = speakableChunksOf(text);
    const mine = ++run.current;
    active.current = true;
    setPhase('loading');
    const finish = () => {
      if (run.current !== mine) return;
      active.current = false;
      setPhase('idle');
    };
    speakSequence(chunks, {
      voice,
      speed: DEFAULT_TTS_SPEED,
      onStart: () => {
        if (run.current === mine) setPhase('speaking');
      },
    }).then(finish, (error: unknown) => {
      console.warn('Read aloud failed:', error);
      finish();
    });
  };

  const idle = phase === 'idle';
  const label = idle ? 'Listen to this answer' : 'Stop reading aloud';
  return (
    <Button
      variant="ghost"
      size="sm"
      className={[styles.speakButton, className].filter(Boolean).join(' ')}
      onClick={onClick}
      title={idle ? 'Listen' : 'Stop'}
      data-state={phase}
    >
      {phase === 'loading' ? (
        <LoaderCircle size={14} className={styles.spin} aria-hidden />
      ) : phase === 'speaking' ? (
        <Square size={14} aria-hidden />
      ) : (
        <Volume2 size={14} aria-hidden />
      )}
      <span>{label}</span>
    </Button>
  );
}

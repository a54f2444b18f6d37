// An answer by voice or text: "Speak" records the chosen microphone and has it transcribed into
// the draft; "Type" edits the draft, which is what is submitted.
import { Keyboard, Mic, Square } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useApp } from '../../app';
import { errorText } from '../../bridge';
import { fetchSTT, userFacingMessage } from '../../ai';
import { AlertBanner, Button, RichTextEditor } from '../../ui';
import styles from '../base/practice.module.css';
import { formatElapsed } from './levels';
import { startAnswerRecording, type AnswerRecording, type RecorderOptions } from './recorder';
import { CAPTURE_FAILED_TITLE, NOTHING_HEARD, NO_AUDIO_CAPTURED, TRANSCRIPTION_FAILED, appendTranscript, openMicrophone, type MicEnv } from './microphone';

export const TYPE_PLACEHOLDER = 'Type your answer here…';
export const DRAFT_STAYS_NOTE = 'Your draft stays here until you Check or Submit.';
const METER_REFRESH_MS = 200;

export interface AnswerInputProps {
  disabled?: boolean;
  onSubmit?: (text: string) => void;
  onStartRecording?: () => void;
  initialText?: string;
  submitLabel?: string;
  clearOnSubmit?: boolean;
  hideSubmitButton?: boolean;
  onTextChange?: (text: string) => void;
  // The page's media and transcription; tests hand in their own.
  micEnv?: MicEnv;
  recorderOptions?: RecorderOptions;
  transcribe?: (audio: Blob) => Promise<string>;
}

type Mode = 'voice' | 'text';

// The answer box with the microphone chosen in the audio settings.
export function AnswerInput(props: AnswerInputProps) {
  const { selectedAudioDevices } = useApp();
  return <AnswerInputView {...props} inputDeviceName={selectedAudioDevices.input.name} />;
}

export function AnswerInputView({
  inputDeviceName = '',
  disabled = false,
  onSubmit,
  onStartRecording,
  initialText = '',
  submitLabel = 'Submit answer',
  clearOnSubmit = true,
  hideSubmitButton = false,
  onTextChange,
  micEnv,
  recorderOptions,
  transcribe = (audio) => fetchSTT({ audio }),
}: AnswerInputProps & { inputDeviceName?: string }) {
  const [mode, setMode] = useState<Mode>(initialText.trim() ? 'text' : 'voice');
  const [draft, setDraft] = useState(initialText);
  const [recording, setRecording] = useState(false);
  const [busy, setBusy] = useState<'opening' | 'transcribing' | null>(null);
  const [levels, setLevels] = useState<number[]>([]);
  const [elapsed, setElapsed] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const recorder = useRef<AnswerRecording | null>(null);
  const run = useRef(0);

  useEffect(
    () => () => {
      run.current++;
      recorder.current?.cancel();
      recorder.current = null;
    },
    [],
  );

  useEffect(() => {
    if (!recording) return;
    const timer = setInterval(() => {
      const r = recorder.current;
      if (!r) return;
      setLevels(r.levels());
      setElapsed(r.elapsedMs());
    }, METER_REFRESH_MS);
    return () => clearInterval(timer);
  }, [recording]);

  const change = (text: string) => {
    setDraft(text);
    onTextChange?.(text);
  };

  const start = async () => {
    if (recording || busy) return;
    setError(null);
    onStartRecording?.();
    const mine = ++run.current;
    setBusy('opening');
    try {
      const stream = await openMicrophone(inputDeviceName, micEnv);
      if (mine !== run.current) {
        for (const t of stream.getTracks()) t.stop();
        return;
      }
      recorder.current = startAnswerRecording(stream, recorderOptions);
      setElapsed(0);
      setLevels([]);
      setRecording(true);
    } catch (reason) {
      if (mine === run.current) setError(errorText(reason));
    } finally {
      if (mine === run.current) setBusy(null);
    }
  };

  const stop = async () => {
    const r = recorder.current;
    if (!r) return;
    recorder.current = null;
    setRecording(false);
    const recorded = r.stop();
    if (recorded.sampleCount === 0) {
      setError(NO_AUDIO_CAPTURED);
      return;
    }
    const mine = ++run.current;
    setBusy('transcribing');
    try {
      const transcript = (await transcribe(recorded.blob)).trim();
      if (mine !== run.current) return;
      if (!transcript) {
        setError(NOTHING_HEARD);
        return;
      }
      change(appendTranscript(draft, transcript));
      setMode('text');
    } catch (reason) {
      if (mine === run.current) setError(userFacingMessage(reason) || TRANSCRIPTION_FAILED);
    } finally {
      if (mine === run.current) setBusy(null);
    }
  };

  const submit = () => {
    const text = draft.trim();
    if (!text || disabled) return;
    onSubmit?.(text);
    if (clearOnSubmit) change('');
  };

  const switchTo = (next: Mode) => {
    if (recording) {
      run.current++;
      recorder.current?.cancel();
      recorder.current = null;
      setRecording(false);
    }
    setMode(next);
  };

  return (
    <div className={styles.stack} data-testid="answer-input">
      <div className={styles.tabs} role="tablist" aria-label="Answer with">
        <button type="button" role="tab" className={styles.tab} aria-selected={mode === 'voice'} onClick={() => switchTo('voice')}>
          <Mic size={14} aria-hidden /> Speak
        </button>
        <button type="button" role="tab" className={styles.tab} aria-selected={mode === 'text'} onClick={() => switchTo('text')}>
          <Keyboard size={14} aria-hidden /> Type
        </button>
      </div>
      {error && <AlertBanner variant="error" title={CAPTURE_FAILED_TITLE} description={error} onDismiss={() => setError(null)} />}
      {mode === 'voice' ? (
        <div className={styles.stack}>
          {recording ? (
            <>
              <div className={styles.meter} aria-hidden data-testid="level-meter">
                {levels.map((h, i) => (
                  <span key={i} style={{ height: `${h}%` }} />
                ))}
              </div>
              <div className={styles.row}>
                <span aria-label="Recording time">{formatElapsed(elapsed)}</span>
                <Button variant="primary" onClick={() => void stop()}>
                  <Square size={14} /> Stop &amp; review
                </Button>
              </div>
            </>
          ) : (
            <div className={styles.row}>
              <Button variant="primary" disabled={disabled || busy !== null} onClick={() => void start()}>
                <Mic size={14} /> Start recording
              </Button>
              {busy === 'transcribing' && <span className={styles.hint}>Transcribing…</span>}
            </div>
          )}
          {draft.trim() && !recording && <p className={styles.hint}>Your answer so far is under Type.</p>}
        </div>
      ) : (
        <div className={styles.stack}>
          <RichTextEditor
            value={draft}
            onChange={change}
            placeholder={TYPE_PLACEHOLDER}
            minHeight={150}
            disabled={disabled}
            onSubmit={hideSubmitButton ? undefined : submit}
          />
          {hideSubmitButton ? (
            <p className={styles.hint}>{DRAFT_STAYS_NOTE}</p>
          ) : (
            <div>
              <Button variant="primary" disabled={disabled || !draft.trim()} onClick={submit}>
                {submitLabel}
              </Button>
            </div>
          )}
        </div>
      )}
    </div>
  );
}

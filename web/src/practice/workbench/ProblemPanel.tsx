// The question, read aloud with the spoken word marked, and for SQL the sample database.
import { Pause, Play, RotateCcw } from 'lucide-react';
import { Button } from '../../ui';
import { SQL_FIXTURE_TABLES } from '../runners/fixture';
import type { CodingLanguage } from '../runners/types';
import { SpokenText } from '../speech/SpokenText';
import type { WordSpan } from '../speech/wordFollower';
import styles from './workbench.module.css';

export interface SpeechControls {
  // The word being spoken, within the question's text.
  highlight?: WordSpan | null;
  speaking?: boolean;
  paused?: boolean;
  onPauseSpeech?(): void;
  onResumeSpeech?(): void;
  onReplaySpeech?(): void;
  canReplay?: boolean;
}

export function ProblemPanel({
  question,
  language,
  highlight = null,
  speaking = false,
  paused = false,
  onPauseSpeech,
  onResumeSpeech,
  onReplaySpeech,
  canReplay = false,
}: SpeechControls & { question: string; language: CodingLanguage }) {
  return (
    <div className={styles.problem}>
      <p className={styles.question} data-testid="workbench-question">
        <SpokenText text={question} highlight={highlight} />
      </p>
      <div className={styles.speech}>
        {speaking && !paused && onPauseSpeech && (
          <Button size="sm" variant="ghost" onClick={onPauseSpeech} aria-label="Pause">
            <Pause size={14} />
          </Button>
        )}
        {speaking && paused && onResumeSpeech && (
          <Button size="sm" variant="ghost" onClick={onResumeSpeech} aria-label="Resume">
            <Play size={14} />
          </Button>
        )}
        {!speaking && canReplay && onReplaySpeech && (
          <Button size="sm" variant="ghost" onClick={onReplaySpeech} aria-label="Replay">
            <RotateCcw size={14} />
          </Button>
        )}
      </div>
      {language === 'sql' && (
        <div className={styles.schema} data-testid="sample-database">
          <h4>Sample database (SQLite)</h4>
          <ul>
            {SQL_FIXTURE_TABLES.map((t) => (
              <li key={t.name}>
                <code>
                  {t.name}({t.columns.join(', ')})
                </code>
                <span>{t.note}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

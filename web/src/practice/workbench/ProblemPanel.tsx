// The question, read aloud with the spoken word marked (the speech as the frame's question reads
// it), and for SQL the sample database.
import { Pause, Play, RotateCcw } from 'lucide-react';
import { Button } from '../../ui';
import { SQL_FIXTURE_TABLES } from '../runners/fixture';
import type { CodingLanguage } from '../runners/types';
import { SpokenText } from '../speech/SpokenText';
import { useQuestionSpeech } from '../frame/useQuestionSpeech';
import styles from './workbench.module.css';

export function ProblemPanel({ question, language }: { question: string; language: CodingLanguage }) {
  const { highlight, speaking, paused, pause, resume, replay } = useQuestionSpeech();
  return (
    <div className={styles.problem}>
      <p className={styles.question} data-testid="workbench-question">
        <SpokenText text={question} highlight={highlight} />
      </p>
      <div className={styles.speech}>
        {speaking && !paused && (
          <Button size="sm" variant="ghost" onClick={pause} aria-label="Pause">
            <Pause size={14} />
          </Button>
        )}
        {speaking && paused && (
          <Button size="sm" variant="ghost" onClick={resume} aria-label="Resume">
            <Play size={14} />
          </Button>
        )}
        {!speaking && replay && (
          <Button size="sm" variant="ghost" onClick={replay} aria-label="Replay">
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

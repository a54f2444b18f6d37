// An interview's review: the overall score with the five dimensions, the key points, flagged
// moments, the lists, and every question with its own score and a stronger answer.
import { Suspense, lazy, useState } from 'react';
import { Markdown } from '../../ui';
import { EvidenceItem, EvidenceRow } from './Evidence';
import { ScoreBar, ScoreDial } from './ScoreParts';
import { YES_PARTLY_NO, scoreTone } from './tone';
import type { InterviewScorecard, QuestionReview } from './types';
import styles from './scorecard.module.css';

export const EVIDENCE_HINT = 'Hover an icon to see the transcript it came from.';

// The read-aloud button is the practice feature's; it loads when a stronger answer is opened.
const SpeakButton = lazy(() => import('../../practice').then((m) => ({ default: m.SpeakButton })));

function TextList({ title, items }: { title: string; items: readonly string[] }) {
  return (
    <section className={styles.section}>
      <h3>{title}</h3>
      {items.length === 0 ? (
        <p className={styles.muted}>None noted.</p>
      ) : (
        <ul className={styles.list}>
          {items.map((t, i) => (
            <li key={`${i}-${t}`}>{t}</li>
          ))}
        </ul>
      )}
    </section>
  );
}

// Collapsed at first; opened, it reads aloud on request.
function StrongerAnswer({ text }: { text: string }) {
  const [open, setOpen] = useState(false);
  return (
    <details className={styles.stronger} onToggle={(e) => setOpen(e.currentTarget.open)}>
      <summary>A stronger answer</summary>
      {open && (
        <>
          <Suspense fallback={null}>
            <SpeakButton content={text} />
          </Suspense>
          <Markdown>{text}</Markdown>
        </>
      )}
    </details>
  );
}

function QuestionCard({ q, n }: { q: QuestionReview; n: number }) {
  const { tone } = scoreTone(q.score);
  return (
    <article className={styles.questionCard} data-testid="question-card">
      <header className={styles.questionHead}>
        <span className={styles.qNumber}>Q{n}</span>
        <span className={styles.questionText}>{q.question}</span>
        <span className={`${styles.scoreBadge} ${styles[`fill_${tone}`]}`}>{q.score}/5</span>
      </header>
      <div className={styles.pills}>
        <span className={styles.pill} data-value={q.answeredWhatWasAsked}>
          Answered what was asked: {YES_PARTLY_NO[q.answeredWhatWasAsked]}
        </span>
        <span className={styles.pill} data-value={q.madeSense}>
          Made sense: {YES_PARTLY_NO[q.madeSense]}
        </span>
      </div>
      {q.answerSummary && (
        <div className={styles.subsection}>
          <h4>What you said</h4>
          <p>{q.answerSummary}</p>
        </div>
      )}
      {q.evidence.length > 0 && (
        <div className={styles.subsection}>
          <h4>From the transcript</h4>
          <ul className={styles.evidenceRows}>
            {q.evidence.map((e, i) => (
              <EvidenceRow key={`${i}-${e.quote}`} evidence={e} />
            ))}
          </ul>
        </div>
      )}
      {(q.strengths.length > 0 || q.improvements.length > 0) && (
        <div className={styles.twoColumns}>
          <div className={styles.subsection}>
            <h4>What worked</h4>
            <ul className={styles.list}>
              {q.strengths.map((t, i) => (
                <li key={`${i}-${t}`}>{t}</li>
              ))}
            </ul>
          </div>
          <div className={styles.subsection}>
            <h4>Improve</h4>
            <ul className={styles.list}>
              {q.improvements.map((t, i) => (
                <li key={`${i}-${t}`}>{t}</li>
              ))}
            </ul>
          </div>
        </div>
      )}
      {q.strongerAnswer && <StrongerAnswer text={q.strongerAnswer} />}
    </article>
  );
}

export function InterviewScorecardView({ scorecard }: { scorecard: InterviewScorecard }) {
  const { word, tone } = scoreTone(scorecard.overallScore);
  return (
    <div className={styles.view} data-testid="interview-scorecard">
      <section className={styles.heroCard}>
        <div className={styles.hero}>
          <ScoreDial score={scorecard.overallScore} />
          <div className={styles.heroText}>
            <h2 className={styles.headline}>{scorecard.headline}</h2>
            <span className={`${styles.toneWord} ${styles[`text_${tone}`]}`} data-testid="score-tone">
              {word}
            </span>
            {scorecard.verdict && <p className={styles.verdict}>{scorecard.verdict}</p>}
          </div>
        </div>
        {scorecard.summary && <p>{scorecard.summary}</p>}
        {scorecard.dimensions.length > 0 && (
          <div className={styles.bars}>
            {scorecard.dimensions.map((d, i) => (
              <ScoreBar key={`${i}-${d.label}`} label={d.label} score={d.score} comment={d.comment} />
            ))}
          </div>
        )}
      </section>

      <section className={styles.section}>
        <h3>Key points</h3>
        <ul className={styles.items}>
          {scorecard.keyPoints.map((p, i) => (
            <EvidenceItem key={`${i}-${p.text}`} text={p.text} evidence={p.evidence} />
          ))}
        </ul>
      </section>

      <section className={styles.section}>
        <h3>Flagged moments</h3>
        <p className={styles.hint}>{EVIDENCE_HINT}</p>
        <ul className={styles.evidenceRows}>
          {scorecard.moments.map((e, i) => (
            <EvidenceRow key={`${i}-${e.quote}`} evidence={e} />
          ))}
        </ul>
      </section>

      <TextList title="Strengths" items={scorecard.strengths} />
      <TextList title="Areas to improve" items={scorecard.improvements} />
      <TextList title="Recommendations" items={scorecard.recommendations} />

      <section className={styles.section}>
        <h3>
          Question by question <span className={styles.count}>{scorecard.questions.length}</span>
        </h3>
        {scorecard.questions.map((q, i) => (
          <QuestionCard key={`${i}-${q.question}`} q={q} n={i + 1} />
        ))}
      </section>
    </div>
  );
}

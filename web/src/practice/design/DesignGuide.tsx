// The "Tips & answer" tab: how to use the canvas, the preparation guide a section at a time,
// and the whole guide as the answer to study, read aloud or copy.
import { Copy } from 'lucide-react';
import { useMemo, useState } from 'react';
import { Button, Markdown } from '../../ui';
import { copyAnswer } from '../answers/copyAnswer';
import { extractGuideSections, firstMermaid } from './guide';
import { ModelAnswer } from '../answers/ModelAnswer';
import { SpeakButton } from '../speech/SpeakButton';
import styles from './design.module.css';

export const CANVAS_TIPS = [
  'Draw a box for each service, store or client and type its name inside it.',
  'Connect boxes with arrows from one edge to the other so the data flow reads from the drawing.',
  'Write assumptions, scale numbers and trade-offs as free text on the canvas: they count as notes.',
  'Press Check when the design is ready; hints with small diagrams help you improve it.',
];

export function AnswerActions({ markdown }: { markdown: string }) {
  return (
    <div className={styles.row}>
      <SpeakButton content={markdown} skipCode />
      <Button size="icon" variant="ghost" aria-label="Copy" title="Copy" onClick={() => void copyAnswer(markdown)}>
        <Copy size={16} />
      </Button>
    </div>
  );
}

export function DesignGuide({ guide, onAddDiagram }: { guide: string; onAddDiagram: (mermaid: string) => void }) {
  const sections = useMemo(() => extractGuideSections(guide), [guide]);
  const [shown, setShown] = useState(1);
  const [answerOpen, setAnswerOpen] = useState(false);
  const starter = firstMermaid(guide);

  return (
    <div className={styles.stack} data-testid="design-guide">
      <section className={styles.card}>
        <h3 className={styles.cardTitle}>How to use the canvas</h3>
        <ul className={styles.tips}>
          {CANVAS_TIPS.map((tip) => (
            <li key={tip}>{tip}</li>
          ))}
        </ul>
      </section>

      {starter && (
        <Button size="sm" onClick={() => onAddDiagram(starter)}>
          Add starter diagram to canvas
        </Button>
      )}

      <div className={styles.row}>
        <span className={styles.muted}>{sections.length} sections</span>
      </div>
      {sections.slice(0, shown).map((section, i) => (
        <section key={`${i}-${section.title}`} className={styles.card} data-testid="guide-section">
          <Markdown>{section.body}</Markdown>
        </section>
      ))}
      {shown < sections.length && (
        <Button size="sm" variant="ghost" onClick={() => setShown((n) => n + 1)}>
          Next section
        </Button>
      )}

      <div className={styles.row}>
        <Button size="sm" variant="ghost" aria-expanded={answerOpen} onClick={() => setAnswerOpen((v) => !v)}>
          {answerOpen ? 'Hide answer' : 'Show answer'}
        </Button>
        {answerOpen && <AnswerActions markdown={guide} />}
      </div>
      {answerOpen && (
        <section className={styles.card} data-testid="guide-answer">
          <ModelAnswer markdown={guide} category="system_design" />
        </section>
      )}
    </div>
  );
}

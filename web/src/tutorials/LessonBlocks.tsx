// The blocks of a lesson's body: the introduction, then one collapsible section per step.
import DOMPurify from 'dompurify';
import { useMemo } from 'react';
import { Markdown } from '../ui';
import { LessonCodeCell } from './LessonCodeCell';
import { LessonVideo } from './LessonVideo';
import type { Block, CalloutKind } from './pipeline/types';
import styles from './tutorials.module.css';
import './viz.css';

export const CALLOUT_LABELS: Record<CalloutKind, string> = {
  principle: 'Core principle',
  note: 'Note',
  pitfall: 'Common mistake',
  interviewer: 'What the interviewer is listening for',
};

// The diagram's figure was built from escaped text by the pipeline; it is cleaned once more
// before it reaches the page.
function Viz({ html }: { html: string }) {
  const clean = useMemo(() => DOMPurify.sanitize(html), [html]);
  return <div className={styles.viz} dangerouslySetInnerHTML={{ __html: clean }} />;
}

function BlockView({ block }: { block: Block }) {
  switch (block.type) {
    case 'markdown':
      return <Markdown>{block.text}</Markdown>;
    case 'callout':
      return (
        <aside className={styles.callout} data-kind={block.kind}>
          <div className={styles.calloutLabel}>{CALLOUT_LABELS[block.kind]}</div>
          <Markdown>{block.text}</Markdown>
        </aside>
      );
    case 'code':
      return <LessonCodeCell block={block} />;
    case 'video':
      return <LessonVideo block={block} />;
    case 'viz':
      return <Viz html={block.html} />;
    case 'step':
      return null;
  }
}

export interface StepSection {
  n: number;
  title: string;
  blocks: Block[];
}

export function splitSteps(blocks: readonly Block[]): { intro: Block[]; steps: StepSection[] } {
  const intro: Block[] = [];
  const steps: StepSection[] = [];
  for (const block of blocks) {
    if (block.type === 'step') steps.push({ n: block.n, title: block.title, blocks: [] });
    else (steps[steps.length - 1]?.blocks ?? intro).push(block);
  }
  return { intro, steps };
}

export function stepAnchor(n: number): string {
  return `lesson-step-${n}`;
}

export function LessonBlocks({ blocks }: { blocks: readonly Block[] }) {
  const { intro, steps } = useMemo(() => splitSteps(blocks), [blocks]);
  return (
    <div className={styles.lessonBody}>
      {intro.map((b, k) => (
        <BlockView key={k} block={b} />
      ))}
      {steps.map((s) => (
        <details key={s.n} open className={styles.stepSection} id={stepAnchor(s.n)}>
          <summary className={styles.stepSummary}>
            <span className={styles.stepNumber}>{s.n}</span>
            <span className={styles.stepTitle}>{s.title}</span>
          </summary>
          <div className={styles.stepContent}>
            {s.blocks.map((b, k) => (
              <BlockView key={k} block={b} />
            ))}
          </div>
        </details>
      ))}
    </div>
  );
}

// The reference column and the pinned strip above the transcript show the user's own documents
// (their résumé and notes). The document memory provides them; until it does, the column says
// so and there is no strip.
import type { ComponentType } from 'react';
import styles from './panel.module.css';

export interface ReferenceColumnProps {
  // The column's width in logical pixels; `wide` when the user widened it.
  width: number;
  wide: boolean;
  onToggleWide(): void;
  onClose(): void;
}

export interface ReferenceParts {
  // The whole column, its header with the width toggle and the close button included.
  Column: ComponentType<ReferenceColumnProps>;
  // Pinned passages above the transcript; nothing when none are pinned.
  PinnedStrip: ComponentType;
  // How many reference documents there are, counted again whenever the panel opens.
  countDocuments(): Promise<number>;
}

function NoDocuments() {
  return <p className={styles.muted}>Your reference documents will show here once document memory is set up.</p>;
}

const NONE: ReferenceParts = {
  Column: NoDocuments,
  PinnedStrip: () => null,
  countDocuments: async () => 0,
};

let parts: ReferenceParts = NONE;

export function provideReferenceParts(next: Partial<ReferenceParts>): void {
  parts = { ...parts, ...next };
}

export function referenceParts(): ReferenceParts {
  return parts;
}

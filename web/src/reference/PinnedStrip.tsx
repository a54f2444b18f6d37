// The lines pinned from the reference documents, above the overlay's transcript.
import { Pin, X } from 'lucide-react';
import { useState } from 'react';
import { OverlayTooltip } from '../ui';
import { clearReferencePins, pinIdentity, removeReferencePin, type ReferencePin } from './pins';
import styles from './reference.module.css';

export function PinnedStrip({ pins, onPinsChange }: { pins: readonly ReferencePin[]; onPinsChange: (pins: ReferencePin[]) => void }) {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  if (pins.length === 0) return null;
  const toggle = (id: string) =>
    setExpanded((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  return (
    <div className={styles.strip} data-testid="pinned-strip">
      <OverlayTooltip label="Pinned from your reference files" align="start">
        <span className={styles.stripIcon} aria-label="Pinned from your reference files">
          <Pin size={12} aria-hidden="true" />
        </span>
      </OverlayTooltip>
      <ul className={styles.stripPins}>
        {pins.map((p) => {
          const id = pinIdentity(p);
          const open = expanded.has(id);
          return (
            <li key={id} className={styles.stripPin} data-testid="pinned-chip" data-expanded={open ? '' : undefined}>
              <button
                type="button"
                className={styles.stripText}
                title={`${p.docLabel}, click to ${open ? 'collapse' : 'expand'}`}
                aria-expanded={open}
                onClick={() => toggle(id)}
              >
                {p.text}
              </button>
              <button type="button" className={styles.iconButton} aria-label="Unpin" title="Unpin" onClick={() => onPinsChange(removeReferencePin(p.source, p.text))}>
                <X size={11} aria-hidden="true" />
              </button>
            </li>
          );
        })}
      </ul>
      {pins.length > 1 && (
        <button type="button" className={styles.clear} onClick={() => onPinsChange(clearReferencePins())}>
          Clear
        </button>
      )}
    </div>
  );
}

// The copilot panel's reference column and the pinned strip above its transcript, filled from the
// document memory (the user's résumé and notes). The panel of the column loads when the column
// first opens, the memory with it or with the first count of the documents.
import { Suspense, lazy } from 'react';
import { Spinner } from '../ui';
import { PinnedStrip } from './PinnedStrip';
import { useReferencePins } from './useReferencePins';

const ReferencePanel = lazy(() => import('./ReferencePanel').then((m) => ({ default: m.ReferencePanel })));

export interface ReferenceColumnProps {
  // The column's width in logical pixels; `wide` when the user widened it.
  width: number;
  wide: boolean;
  onToggleWide(): void;
  onClose(): void;
}

// The whole column, its header with the width toggle and the close button included.
export function ReferenceColumn(props: ReferenceColumnProps) {
  const [pins, onPinsChange] = useReferencePins();
  return (
    <Suspense fallback={<Spinner />}>
      <ReferencePanel {...props} pins={pins} onPinsChange={onPinsChange} />
    </Suspense>
  );
}

// Pinned passages above the transcript; nothing when none are pinned.
export function ReferencePinnedStrip() {
  const [pins, onPinsChange] = useReferencePins();
  return <PinnedStrip pins={pins} onPinsChange={onPinsChange} />;
}

// How many reference documents there are (the panel counts them whenever it opens).
export async function countReferenceDocs(): Promise<number> {
  return (await (await import('./referenceDocs')).listReferenceDocs()).length;
}

// The overlay's reference column and pinned strip, filled from the document memory. The panel
// itself loads when the column first opens.
import { Suspense, lazy } from 'react';
import { provideReferenceParts, type ReferenceColumnProps } from '../../copilot';
import { Spinner } from '../../ui';
import { PinnedStrip } from './PinnedStrip';
import { listReferenceDocs } from './referenceDocs';
import { useReferencePins } from './useReferencePins';

const ReferencePanel = lazy(() => import('./ReferencePanel').then((m) => ({ default: m.ReferencePanel })));

function ReferenceColumn(props: ReferenceColumnProps) {
  const [pins, onPinsChange] = useReferencePins();
  return (
    <Suspense fallback={<Spinner />}>
      <ReferencePanel {...props} pins={pins} onPinsChange={onPinsChange} />
    </Suspense>
  );
}

function PinnedStripSlot() {
  const [pins, onPinsChange] = useReferencePins();
  return <PinnedStrip pins={pins} onPinsChange={onPinsChange} />;
}

let started = false;

export function startReferencePanel(): void {
  if (started) return;
  started = true;
  provideReferenceParts({
    Column: ReferenceColumn,
    PinnedStrip: PinnedStripSlot,
    countDocuments: async () => (await listReferenceDocs()).length,
  });
}

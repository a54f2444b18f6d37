import { StrictMode } from 'react';
import { Overlay } from '../selection';
import { selectionMonitorIndex } from '../windowPage';
import { defineWindow } from './mount';

// A region-selection window shows its one page and nothing else: no contexts, no routes.
export function SelectionRoot({ label }: { label: string }) {
  return (
    <StrictMode>
      <Overlay monitorIndex={selectionMonitorIndex(label)} />
    </StrictMode>
  );
}

export const SELECTION_WINDOW = defineWindow((label) => <SelectionRoot label={label} />);

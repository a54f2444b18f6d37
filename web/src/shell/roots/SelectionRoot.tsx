import { StrictMode } from 'react';
import { SelectionPage } from '../selection/SelectionPage';

// A region-selection window shows its one page and nothing else: no contexts, no routes.
export function SelectionRoot({ label }: { label: string }) {
  return (
    <StrictMode>
      <SelectionPage label={label} />
    </StrictMode>
  );
}

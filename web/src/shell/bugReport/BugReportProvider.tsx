// The bug-report session of this window: whether capture mode is on. The captures, the capture
// bar and the report page come with the bug-report feature; the frame only starts a session.
import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';

export interface BugReportState {
  active: boolean;
  startSession(): void;
  endSession(): void;
}

const BugReportContext = createContext<BugReportState | null>(null);

export function BugReportProvider({ children }: { children: ReactNode }) {
  const [active, setActive] = useState(false);
  const value = useMemo<BugReportState>(
    () => ({ active, startSession: () => setActive(true), endSession: () => setActive(false) }),
    [active],
  );
  return <BugReportContext.Provider value={value}>{children}</BugReportContext.Provider>;
}

export function useBugReport(): BugReportState {
  const state = useContext(BugReportContext);
  if (!state) throw new Error('useBugReport must be used within a BugReportProvider');
  return state;
}

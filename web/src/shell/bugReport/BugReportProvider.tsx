// The bug-report session of this window: capture mode, the screenshots taken for the report (kept
// in the page only, never stored or sent), and the texts of the form. Each window has its own.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { getCustomizableState } from '../../app';
import { invoke } from '../../bridge';
import { toast } from '../../ui';
import { addCapture, captureId, MAX_CAPTURES, type Capture } from './reportText';

// After the capture bar is hidden the page must be drawn without it before the shot.
export const CAPTURE_SETTLE_MS = 80;

export interface BugReportState {
  active: boolean;
  captures: Capture[];
  capturing: boolean;
  hideChromeForCapture: boolean;
  description: string;
  contact: string;
  setDescription(text: string): void;
  setContact(text: string): void;
  startSession(): void;
  endSession(): void;
  captureScreen(route: string): Promise<void>;
  removeCapture(id: string): void;
  clearCaptures(): void;
}

const BugReportContext = createContext<BugReportState | null>(null);

function nextFrames(count: number): Promise<void> {
  return new Promise((resolve) => {
    const step = (left: number) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
    step(count);
  });
}

const privacyMode = () => getCustomizableState().privacyMode.isEnabled;

export function BugReportProvider({ children }: { children: ReactNode }) {
  const [active, setActive] = useState(false);
  const [captures, setCapturesState] = useState<Capture[]>([]);
  // The list as last set, for the capture that finishes after the render it started in.
  const current = useRef<Capture[]>([]);
  const setCaptures = useCallback((next: Capture[]) => {
    current.current = next;
    setCapturesState(next);
  }, []);
  const [capturing, setCapturing] = useState(false);
  const [hideChromeForCapture, setHide] = useState(false);
  const [description, setDescription] = useState('');
  const [contact, setContact] = useState('');
  const busy = useRef(false);

  const startSession = useCallback(() => setActive(true), []);

  const endSession = useCallback(() => {
    setActive(false);
    setCaptures([]);
    setDescription('');
    setContact('');
    invoke('set_window_content_protected', { protected: privacyMode() }).catch(() => {});
  }, [setCaptures]);

  const captureScreen = useCallback(
    async (route: string) => {
      if (busy.current) return;
      busy.current = true;
      setCapturing(true);
      setHide(true);
      try {
        await nextFrames(2);
        await new Promise((resolve) => setTimeout(resolve, CAPTURE_SETTLE_MS));
        // Content protection is lifted for the shot only and put back as the setting has it.
        const base64 = await invoke('capture_bug_report_screenshot', { restoreProtected: privacyMode() });
        const capture: Capture = { id: captureId(), route: route || '/', base64, createdAt: Date.now() };
        const { captures: next, dropped } = addCapture(current.current, capture);
        setCaptures(next);
        setActive(true);
        if (dropped) toast('Capture limit reached', { description: `Keeping the latest ${MAX_CAPTURES} screenshots.`, variant: 'info' });
        toast('Screen captured', { description: 'Added to your bug report. Capture more or finish on Report a bug.', variant: 'success' });
      } catch (error) {
        toast('Capture failed', { description: String(error), variant: 'error' });
      } finally {
        busy.current = false;
        setCapturing(false);
        setHide(false);
      }
    },
    [setCaptures],
  );

  const removeCapture = useCallback((id: string) => setCaptures(current.current.filter((c) => c.id !== id)), [setCaptures]);
  const clearCaptures = useCallback(() => setCaptures([]), [setCaptures]);

  const value = useMemo<BugReportState>(
    () => ({
      active,
      captures,
      capturing,
      hideChromeForCapture,
      description,
      contact,
      setDescription,
      setContact,
      startSession,
      endSession,
      captureScreen,
      removeCapture,
      clearCaptures,
    }),
    [active, captures, capturing, hideChromeForCapture, description, contact, startSession, endSession, captureScreen, removeCapture, clearCaptures],
  );
  return <BugReportContext.Provider value={value}>{children}</BugReportContext.Provider>;
}

export function useBugReport(): BugReportState {
  const state = useContext(BugReportContext);
  if (!state) throw new Error('useBugReport must be used within a BugReportProvider');
  return state;
}

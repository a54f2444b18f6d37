// The panel's layout and the overlay window's size with it: the columns it shows, the size the
// window takes when the panel opens (the size it had when last closed, or the width its open
// columns need), and what closing gives back. Opening also counts the reference documents again.
import { useEffect, useState } from 'react';
import { invoke, windowMetrics } from '../../bridge';
import { restoreWindowSize } from '../../app';
import { countReferenceDocs } from '../../reference';
import type { SystemAudio } from '../engine/useSystemAudio';
import { CLOSED_SIDE_WINDOW, MIN_STORED_PANEL_HEIGHT, PANEL_WINDOW_HEIGHT, panelWidth, readPanelLayout, writePanelLayout, type PanelLayout } from './panelLogic';

function logResizeFailure(error: unknown) {
  console.error('Failed to resize window:', error);
}

export function usePanelWindow(systemAudio: SystemAudio, shown: boolean) {
  const [layout, setLayout] = useState<PanelLayout>(readPanelLayout);
  const [documents, setDocuments] = useState(0);

  useEffect(() => {
    if (!shown) return;
    const stored = readPanelLayout();
    const width = panelWidth(stored);
    if (stored.expandedWidth !== undefined && stored.expandedHeight !== undefined) {
      void restoreWindowSize(Math.max(stored.expandedWidth, width), stored.expandedHeight);
    } else if (stored.chatOpen || stored.refOpen || stored.isMaximized) {
      invoke('set_window_size', { width, height: PANEL_WINDOW_HEIGHT }).catch(logResizeFailure);
    }
    countReferenceDocs()
      .then(setDocuments)
      .catch((e: unknown) => console.warn('Failed to count reference documents:', e));
  }, [shown]);

  // A toggle of the layout: stored, and the window sized for it.
  const relayout = (change: Partial<PanelLayout>) => {
    const next = { ...layout, ...change };
    setLayout(next);
    writePanelLayout(next);
    invoke('set_window_size', { width: panelWidth(next), height: PANEL_WINDOW_HEIGHT }).catch(logResizeFailure);
    return next;
  };

  const openChat = () => {
    if (!layout.chatOpen) relayout({ chatOpen: true });
  };

  // The close button: the size of an expanded window is kept for the next opening, the panel
  // is dismissed, and the window goes back to the bar.
  const close = async () => {
    let next = layout;
    try {
      const m = await windowMetrics();
      const scale = m.scaleFactor > 0 ? m.scaleFactor : 1;
      const width = Math.round(m.width / scale);
      const height = Math.round(m.height / scale);
      if (height > MIN_STORED_PANEL_HEIGHT) {
        next = { ...readPanelLayout(), ...layout, expandedWidth: width, expandedHeight: height };
        setLayout(next);
        writePanelLayout(next);
      }
    } catch (e) {
      console.warn('Failed to read the window size:', e);
    }
    systemAudio.setPanelDismissed(true);
    systemAudio.setIsPopoverOpen(false);
    if (next.isMaximized || next.chatOpen || next.refOpen) {
      invoke('set_window_size', CLOSED_SIDE_WINDOW).catch(() => {});
    } else {
      systemAudio.resizeWindow(false);
    }
  };

  return { layout, relayout, openChat, close, documents };
}

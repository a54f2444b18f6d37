// Screenshots of the panel: one at a time; the toolbar's (and the screenshot shortcut's) go to the
// images sent with the next answered turn, with their list opened.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../bridge';
import { useGlobalShortcuts } from '../../app';
import type { SystemAudio } from '../engine/useSystemAudio';

export function useScreenshots(systemAudio: SystemAudio) {
  const [attachmentsOpen, setAttachmentsOpen] = useState(false);
  const shooting = useRef(false);

  // A screenshot as base64 PNG; null while another one is being taken.
  const capture = useCallback(async (): Promise<string | null> => {
    if (shooting.current) return null;
    shooting.current = true;
    try {
      return await invoke('capture_to_base64');
    } finally {
      shooting.current = false;
    }
  }, []);

  const toolbarScreenshot = async () => {
    try {
      const image = await capture();
      if (image) {
        systemAudio.addPendingImage(image);
        setAttachmentsOpen(true);
      }
    } catch (e) {
      console.error('Failed to capture screenshot:', e);
    }
  };

  // The screenshot shortcut takes a screenshot for the next answered turn.
  const { registerScreenshotCallback } = useGlobalShortcuts();
  const screenshotAction = useRef<() => Promise<void>>(async () => {});
  useEffect(() => {
    registerScreenshotCallback(() => screenshotAction.current());
    return () => registerScreenshotCallback(null);
  }, [registerScreenshotCallback]);
  useEffect(() => {
    screenshotAction.current = toolbarScreenshot;
  });

  return { capture, toolbarScreenshot, attachmentsOpen, setAttachmentsOpen };
}

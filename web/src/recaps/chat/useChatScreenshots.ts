// Screenshots for a chat about a stored conversation: of the whole screen, or of a region the
// user selects (the selection window sends it back). An "auto" configuration asks its prompt
// about the screenshot at once; otherwise it is attached and the attachment list opens.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText, invoke } from '../../bridge';
import type { ScreenshotConfig } from '../../app';
import { useBridgeEvent } from '../../ui';
import { userFacingMessage } from '../../ai';
import { MAX_FILES, attachmentId, type Attachment } from './useChatAttachments';

const SELECTION_RELEASE_MS = 100;

function selectionImage(payload: unknown): string | null {
  if (typeof payload === 'string') return payload;
  if (payload && typeof payload === 'object' && typeof (payload as { image?: unknown }).image === 'string') return (payload as { image: string }).image;
  return null;
}

export interface ScreenshotTarget {
  config: ScreenshotConfig;
  files: { current: Attachment[] };
  setFiles(next: Attachment[]): void;
  setInput(text: string): void;
  setError(error: string): void;
  setIsLoading(loading: boolean): void;
  setIsFilesPopoverOpen(open: boolean): void;
  submit(text?: string, screenshotBase64?: string): Promise<void>;
}

export function useChatScreenshots(target: ScreenshotTarget) {
  const [isScreenshotLoading, setIsScreenshotLoading] = useState(false);
  const pending = useRef(false);
  const processingSelection = useRef(false);
  const latest = useRef(target);
  useEffect(() => {
    latest.current = target;
  });
  const { files, setFiles, setInput, setError, setIsLoading, setIsFilesPopoverOpen, submit } = target;

  const handleScreenshotSubmit = useCallback(
    async (image: string, prompt?: string) => {
      try {
        if (files.current.length >= MAX_FILES) {
          setError(`You can only upload ${MAX_FILES} files`);
          return;
        }
        const ms = Date.now();
        setFiles([...files.current, { id: attachmentId(ms), name: `screenshot_${ms}.png`, type: 'image/png', base64: image, size: image.length }]);
        if (prompt) {
          setInput(prompt);
          await submit(prompt, image);
        } else {
          setIsFilesPopoverOpen(true);
        }
      } catch (reason) {
        setError(userFacingMessage(reason) || 'An error occurred processing screenshot');
        setIsLoading(false);
      }
    },
    [files, setFiles, setInput, setError, setIsLoading, setIsFilesPopoverOpen, submit],
  );

  const captureScreenshot = useCallback(async () => {
    const config = latest.current.config;
    pending.current = true;
    setIsScreenshotLoading(true);
    try {
      if (config.enabled) {
        const image = await invoke('capture_to_base64');
        await handleScreenshotSubmit(image);
        pending.current = false;
        setIsScreenshotLoading(false);
      } else {
        processingSelection.current = false;
        await invoke('start_screen_capture');
      }
    } catch (reason) {
      setError(`Failed to capture screenshot: ${errorText(reason)}`);
      pending.current = false;
      processingSelection.current = false;
      setIsScreenshotLoading(false);
    }
  }, [handleScreenshotSubmit, setError]);

  useBridgeEvent('captured-selection', (payload) => {
    if (!pending.current || processingSelection.current) return;
    const image = selectionImage(payload);
    if (!image) return;
    processingSelection.current = true;
    const config = latest.current.config;
    void (async () => {
      try {
        await handleScreenshotSubmit(image, config.mode === 'auto' ? config.autoPrompt : undefined);
      } catch (reason) {
        console.error('Error processing selection:', reason);
      } finally {
        setIsScreenshotLoading(false);
        pending.current = false;
        setTimeout(() => {
          processingSelection.current = false;
        }, SELECTION_RELEASE_MS);
      }
    })();
  });

  useBridgeEvent('capture-closed', () => {
    setIsScreenshotLoading(false);
    pending.current = false;
    processingSelection.current = false;
  });

  return { captureScreenshot, handleScreenshotSubmit, isScreenshotLoading };
}

import { useCallback, useState } from 'react';
import { deleteAllConversations } from '../data';
import { useApp } from './useApp';
import type { ScreenshotConfig } from './screenshotConfig';

// What the settings pages share: the screenshot settings and the "delete all recaps" flow.
export function useSettings() {
  const { screenshotConfiguration, setScreenshotConfiguration } = useApp();
  const [showDeleteConfirmDialog, setShowDeleteConfirmDialog] = useState(false);

  const change = useCallback(
    (patch: Partial<ScreenshotConfig>) => setScreenshotConfiguration({ ...screenshotConfiguration, ...patch }),
    [screenshotConfiguration, setScreenshotConfiguration],
  );

  const handleDeleteAllChatsConfirm = useCallback(async () => {
    try {
      await deleteAllConversations();
    } catch (error) {
      console.error('Failed to delete all conversations:', error);
    } finally {
      setShowDeleteConfirmDialog(false);
    }
  }, []);

  return {
    screenshotConfiguration,
    handleScreenshotModeChange: (mode: ScreenshotConfig['mode']) => change({ mode }),
    handleScreenshotPromptChange: (autoPrompt: string) => change({ autoPrompt }),
    handleScreenshotEnabledChange: (enabled: boolean) => change({ enabled }),
    handleDeleteAllChatsConfirm,
    showDeleteConfirmDialog,
    setShowDeleteConfirmDialog,
  };
}

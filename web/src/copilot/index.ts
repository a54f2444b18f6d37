// The live copilot: turns and filters, the engine behind the overlay, its panel, and the chat
// with a stored conversation.
// The copilot's places in the overlay bar: its engine (one per overlay page), the listen control
// with the panel below the bar, and the microphone listener (mounted while listening with the
// microphone on).
export { useSystemAudio, type CopilotContext, type SystemAudio } from './engine/useSystemAudio';
export { SystemAudio as CopilotControl } from './panel/SystemAudio';
export { NativeMicListener } from './engine/NativeMicListener';
export { provideReferenceParts, type ReferenceColumnProps } from './panel/reference';
export { readPinnedSuggestions, writePinnedSuggestions } from './panel/panelLogic';
export type { Suggestion } from './engine/suggestions';
export { useChatCompletion, MAX_FILES } from './chat/useChatCompletion';
export { ScreenshotSettingsPage } from './chat/ScreenshotConfigs';

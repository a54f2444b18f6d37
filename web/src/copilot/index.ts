// The live copilot: turns and filters, the engine behind the overlay, and its panel.
// The copilot's places in the overlay bar: its engine (one per overlay page), the listen control
// with the panel below the bar, and the microphone listener (mounted while listening with the
// microphone on).
export { useSystemAudio, type CopilotContext, type SystemAudio } from './engine/useSystemAudio';
export { SystemAudio as CopilotControl } from './panel/SystemAudio';
export { NativeMicListener } from './engine/NativeMicListener';
// What a chat about a stored conversation shares with the panel's chat: the follow-up
// suggestions and the pinned ones.
export { readPinnedSuggestions, writePinnedSuggestions } from './panel/panelLogic';
export { CHAT_SUGGESTIONS_PROMPT, parseSuggestions, type Suggestion } from './engine/suggestions';

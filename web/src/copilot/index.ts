// The live copilot: the prompt catalogue, the AI request pipeline, turns and filters, the engine
// behind the overlay, its panel, and the chat with a stored conversation.
export { DEFAULT_SYSTEM_PROMPT, GENERIC_COPILOT_GUIDANCE, OLD_DEFAULT_SYSTEM_PROMPTS } from './prompts/texts';
export { PROMPT_DEFS, PROMPT_OVERRIDES, fillPrompt, promptDef, px, registerPromptDefault } from './prompts/catalogue';
export { buildCopilotSystemPrompt, syncDefaultSystemPrompt } from './prompts/builders';
export { LANGUAGES, RESPONSE_LENGTHS } from './prompts/tables';
export { fetchAIResponse, fetchSTT, isPipelineError, userFacingMessage, type AIRequestOptions } from './ai/pipeline';
export { setContextRetriever } from './ai/retrieval';
export { parseJsonFromLLM } from './ai/json';
export { setPersonaTemplates } from './engine/scenario';
export { startCopilotPrompts } from './startPrompts';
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

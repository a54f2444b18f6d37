// The live copilot: the prompt catalogue, the AI request pipeline, turns and filters, the engine
// behind the overlay, its panel, and the chat with a stored conversation.
export {
  CHAT_ANALYSIS_SYSTEM_PROMPT,
  COPILOT_TRIAGE_PROMPT,
  DEFAULT_QUICK_ACTIONS,
  DEFAULT_SYSTEM_PROMPT,
  GENERIC_COPILOT_GUIDANCE,
  INTERVIEW_COPILOT_PROMPT,
  MARKDOWN_FORMATTING_INSTRUCTIONS,
  OLD_DEFAULT_SYSTEM_PROMPTS,
  PLAIN_STYLE_RULE,
  QUICK_ACTION_PROMPTS,
} from './prompts/texts';
export {
  CACHE_KEY,
  PROMPT_DEFS,
  PROMPT_OVERRIDES,
  applyOverrides,
  fillPrompt,
  hydrateFromCache,
  promptDef,
  px,
  quickActionKey,
  registerPromptDefault,
  warmPrompts,
  writeCache,
  type PromptDef,
} from './prompts/catalogue';
export {
  buildCopilotSystemPrompt,
  buildInterviewSystemPrompt,
  expandQuickAction,
  isOldDefaultPrompt,
  syncDefaultSystemPrompt,
} from './prompts/builders';
export {
  DEFAULT_LANGUAGE,
  DEFAULT_RESPONSE_LENGTH,
  LANGUAGES,
  RESPONSE_LENGTHS,
  SCENARIO_KEYS,
  SCENARIO_PROMPTS,
  normalizeScenario,
  type ScenarioKey,
} from './prompts/tables';
export {
  buildEnhancedSystemPrompt,
  fetchAIResponse,
  fetchAIResponseCore,
  fetchManagedChat,
  fetchManagedSTT,
  fetchSTT,
  fetchSTTRich,
  isPipelineError,
  userFacingMessage,
  type AIRequestOptions,
} from './ai/pipeline';
export { setContextRetriever, type ContextRetriever, type RetrievalOptions, type RetrievedContext } from './ai/retrieval';
export { readTriage, sanitizeTopic, isUnterminatedTag, TAG_TO_MODE, TRIAGE_LABELS, type TriageResult } from './ai/triage';
export { extractJsonString, extractJsonStringArray, parseJsonFromLLM, repairTruncatedJson, salvageJsonFields } from './ai/json';
export { setPersonaTemplates, type PersonaTemplateRef } from './engine/scenario';
export { startCopilotPrompts } from './startPrompts';
// The copilot's places in the overlay bar: its engine (one per overlay page), the listen control
// with the panel below the bar, and the microphone listener (mounted while listening with the
// microphone on).
export { useSystemAudio, type CopilotContext, type SystemAudio } from './engine/useSystemAudio';
export { SystemAudio as CopilotControl } from './panel/SystemAudio';
export { NativeMicListener } from './engine/NativeMicListener';
export { provideReferenceParts, type ReferenceColumnProps, type ReferenceParts } from './panel/reference';
export { readPinnedSuggestions, writePinnedSuggestions } from './panel/panelLogic';
export type { Suggestion } from './engine/suggestions';
export { useChatCompletion, MAX_FILES } from './chat/useChatCompletion';
export { ScreenshotConfigs, ScreenshotSettingsPage } from './chat/ScreenshotConfigs';

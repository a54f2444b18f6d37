// The AI road every feature takes: the catalogue of the texts sent to the model (built-in, with
// the hosted overrides), the request pipeline with its retrieval step, reading the model's JSON,
// and the copilot's triage tags.
export { CHAT_ANALYSIS_SYSTEM_PROMPT, DEFAULT_QUICK_ACTIONS, DEFAULT_SYSTEM_PROMPT, GENERIC_COPILOT_GUIDANCE, OLD_DEFAULT_SYSTEM_PROMPTS } from './prompts/texts';
export { PROMPT_DEFS, PROMPT_OVERRIDES, fillPrompt, promptDef, px, registerPromptDefault } from './prompts/catalogue';
export { buildCopilotSystemPrompt, buildInterviewSystemPrompt, expandQuickAction, syncDefaultSystemPrompt } from './prompts/builders';
export { LANGUAGES, RESPONSE_LENGTHS, SCENARIO_KEYS, SCENARIO_PROMPTS, normalizeScenario, type ScenarioKey } from './prompts/tables';
export { startPrompts } from './startPrompts';
export { fetchAIResponse, fetchSTT, fetchSTTRich, isPipelineError, userFacingMessage, type AIRequestOptions } from './pipeline';
export type { ContextRetriever, RetrievalOptions, RetrievedContext } from './retrieval';
export { parseJsonFromLLM } from './json';
export { TRIAGE_LABELS, readTriage, stripTriageTags, type TriageMode } from './triage';

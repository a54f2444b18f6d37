// The live copilot: transcript, turns, triaged answers, quick actions, chat.
export { DEFAULT_SYSTEM_PROMPT, OLD_DEFAULT_SYSTEM_PROMPTS, isOldDefaultPrompt } from './defaultSystemPrompt';

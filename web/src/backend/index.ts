// The hosted backend as the rest of the interface sees it.
export { AuthProvider, useAuth } from './AuthProvider';
export { ImpersonationBanner } from './ImpersonationBanner';
export { SignIn } from './SignIn';
export { getSession, startSessionRead } from './auth';
export { getBackendClient, isManagedModeEnabled, startBackendClient } from './client';
export { MANAGED_EMBEDDING_MODEL } from './config';
export {
  backendChatStream,
  backendDeleteAccount,
  backendEmbed,
  backendFirecrawlScrape,
  backendReadIntelligence,
  backendSpeak,
  backendSync,
  backendWebSearch,
  type ChatMessage,
  type ChatStreamRequest,
} from './functions';
export { setSessionHooks } from './hooks';
export { backendTranscribe, backendTranscribeRich, type RichTranscript, type TranscriptEntity } from './transcribe';
export { pluginFetch } from './transport';

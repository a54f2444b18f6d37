// The hosted backend as the rest of the interface sees it.
export { AuthProvider, useAuth, type AuthState } from './AuthProvider';
export { ImpersonationBanner } from './ImpersonationBanner';
export { OtpInput, type OtpInputProps } from './OtpInput';
export { SignIn } from './SignIn';
export {
  IMPERSONATE_FLAG,
  getAccessToken,
  getImpersonatedEmail,
  getSession,
  initAuth,
  redeemImpersonationToken,
  refreshAccessToken,
  sendLoginCode,
  signOut,
  verifyLoginCode,
  type AuthListener,
  type AuthSnapshot,
  type SignOutOptions,
} from './auth';
export {
  AUTH_STORAGE_KEY,
  getBackendClient,
  getCachedToken,
  isAuthConfigured,
  isManagedModeEnabled,
  setCachedToken,
} from './client';
export {
  MANAGED_CHAT_MODEL,
  MANAGED_EMBEDDING_MODEL,
  OTP_LENGTH,
  STT_ATTEMPT_TIMEOUTS_MS,
  STT_RETRY_BACKOFF_MS,
  fnUrl,
  getBackendConfig,
  type BackendConfig,
} from './config';
export { readChatStream } from './eventStream';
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
export { setSessionHooks, type SessionHooks } from './hooks';
export { NOT_SIGNED_IN, SESSION_EXPIRED, managedFetch, type ManagedFetchOptions } from './managedFetch';
export { backendTranscribe, backendTranscribeRich, type RichTranscript, type TranscriptEntity } from './transcribe';
export { pluginFetch, setHostFetch, type FetchLike } from './transport';

// The interface's local-storage keys. Snake case; records that may change shape end in "_v1".
export const STORAGE_KEYS = {
  THEME: 'theme',
  TRANSPARENCY: 'transparency',
  HIGH_CONTRAST_TEXT: 'high_contrast_text',
  SYSTEM_PROMPT: 'system_prompt',
  SELECTED_SYSTEM_PROMPT_ID: 'selected_system_prompt_id',
  SELECTED_PERSONA_SYNC_ID: 'selected_persona_sync_id',
  SCREENSHOT_CONFIG: 'screenshot_config',
  SYSTEM_AUDIO_QUICK_ACTIONS: 'system_audio_quick_actions',
  PINNED_CHAT_SUGGESTIONS: 'pinned_chat_suggestions',
  PANEL_LAYOUT: 'panel_layout',
  PANEL_DISMISSED: 'panel_dismissed',
  CUSTOMIZABLE: 'customizable',
  SHORTCUTS: 'shortcuts',
  AUTOSTART_INITIALIZED: 'autostart_initialized',
  SELECTED_AUDIO_DEVICES: 'selected_audio_devices',
  RESPONSE_SETTINGS: 'response_settings',
  SUPPORTS_IMAGES: 'supports_images',
  MEMORY_SETTINGS: 'memory_settings',
  EMBEDDING_API_KEY: 'embedding_api_key',
  FIRECRAWL_API_KEY: 'firecrawl_api_key',
  // An older version's provider selections ({provider, variables}); an OpenAI key found in one
  // is moved to the secure storage on first use.
  LEGACY_AI_PROVIDER: 'curl_selected_ai_provider',
  LEGACY_STT_PROVIDER: 'curl_selected_stt_provider',
  USER_PROFILE: 'user_profile',
  USER_PROFILE_STRUCTURED: 'user_profile_structured',
  STT_LANGUAGE: 'stt_language',
  ONBOARDING_COMPLETE: 'onboarding_complete_v1',
  INTERVIEW_TEMPLATES: 'interview_templates_v1',
  INTERVIEW_VOICE_OVERRIDES: 'interview_voice_overrides_v1',
  INTERVIEW_TEMPLATE_OVERRIDES: 'interview_template_overrides_v1',
  INTERVIEW_RESULTS: 'interview_results_v1',
  INTERVIEW_LOOPS: 'interview_loops_v1',
  INTERVIEW_QUESTION_CYCLE: 'interview_question_cycle_v1',
  FILE_SELECTION: 'file_selection_v1',
  FILE_DOCUMENT_BODIES: 'file_document_bodies_v1',
  FILE_DOCUMENT_FORMAT: 'file_document_format_v1',
  CONVERSATION_SCORECARDS: 'conversation_scorecards_v1',
  REFERENCE_PINS: 'reference_pins_v1',
  REFERENCE_LAST_DOC: 'reference_last_doc_v1',
  CURRICULUM_READ: 'tv.curriculum.read',
  CHATS_VIEW_MODE: 'chats_view_mode_v2',
  SELECTED_CONVERSATION_EVENT: 'tavelin-conversation-selected',
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];

// The keys mirrored to the hosted backend; they are written through the synced-settings writer.
export const SYNCED_KEYS: ReadonlySet<StorageKey> = new Set<StorageKey>([
  STORAGE_KEYS.USER_PROFILE,
  STORAGE_KEYS.USER_PROFILE_STRUCTURED,
  STORAGE_KEYS.INTERVIEW_TEMPLATES,
  STORAGE_KEYS.INTERVIEW_TEMPLATE_OVERRIDES,
  STORAGE_KEYS.INTERVIEW_RESULTS,
  STORAGE_KEYS.INTERVIEW_LOOPS,
  STORAGE_KEYS.INTERVIEW_QUESTION_CYCLE,
  STORAGE_KEYS.FILE_DOCUMENT_BODIES,
  STORAGE_KEYS.FILE_DOCUMENT_FORMAT,
  STORAGE_KEYS.FILE_SELECTION,
  STORAGE_KEYS.SELECTED_PERSONA_SYNC_ID,
  STORAGE_KEYS.RESPONSE_SETTINGS,
  STORAGE_KEYS.MEMORY_SETTINGS,
  STORAGE_KEYS.STT_LANGUAGE,
  STORAGE_KEYS.PINNED_CHAT_SUGGESTIONS,
  STORAGE_KEYS.REFERENCE_PINS,
  STORAGE_KEYS.SYSTEM_AUDIO_QUICK_ACTIONS,
  STORAGE_KEYS.CONVERSATION_SCORECARDS,
]);

// Cross-window signal keys (the storage event reaches the other windows).
export const START_LISTENING_KEY = 'tavelin-start-listening';
// Written after every change of the stored conversations: the pages that list them in other
// windows read them again.
export const CONVERSATIONS_CHANGED_KEY = 'tavelin-conversations-changed';

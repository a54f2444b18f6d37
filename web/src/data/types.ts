// The stored records as the rest of the interface sees them.

export type MessageRole = 'user' | 'assistant' | 'system';
export type MessageOrigin = 'transcript' | 'chat';
export type TriageMode = 'answer' | 'note' | 'action' | 'ask';

export interface AttachedFile {
  id: string;
  name: string;
  type: string;
  base64: string;
  size: number;
}

export interface Citation {
  // -1 for the transcript citation.
  n: number;
  type: 'profile' | 'file' | 'web' | 'transcript';
  title: string;
  url?: string;
  snippet: string;
}

export interface Message {
  id: string;
  role: MessageRole;
  content: string;
  // Milliseconds since the epoch.
  timestamp: number;
  attachedFiles?: AttachedFile[];
  // Metadata, stored together as JSON in `messages.meta`.
  speaker?: string;
  origin?: MessageOrigin;
  displayLabel?: string;
  citations?: Citation[];
  triageMode?: TriageMode;
  triageTopic?: string;
}

export interface Conversation {
  id: string;
  title: string;
  messages: Message[];
  createdAt: number;
  updatedAt: number;
}

export interface ConversationSummary {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  messageCount: number;
  preview: string | null;
  firstUserMessage: string | null;
}

// A row of `system_prompts`.
export interface Persona {
  id: number;
  name: string;
  prompt: string;
  created_at: string;
  updated_at: string;
  sync_id: string;
  sync_updated_at: number;
  deleted_at: number | null;
  dirty: number;
}

export interface HistoryMessage {
  role: 'user' | 'assistant';
  content: string;
}

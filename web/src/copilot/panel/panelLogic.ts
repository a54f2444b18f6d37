// The overlay panel's rules that are not drawing: its stored layout and the window size it
// asks for, the listen button's face, the headings of answers, which messages a thread shows,
// the suggestions of the chat column and the pins among them.
import { readJson, safeLocalStorage, setSyncedItem, STORAGE_KEYS, type Message } from '../../data';
import { TRIAGE_LABELS, expandQuickAction, type TriageMode } from '../../ai';
import type { Suggestion } from '../engine/suggestions';
import type { UntranscribedSpeech } from '../engine/untranscribed';

// --- layout ---

export interface PanelLayout {
  isMaximized: boolean;
  chatOpen: boolean;
  chatWide: boolean;
  refOpen: boolean;
  refWide: boolean;
  expandedWidth?: number;
  expandedHeight?: number;
}

export const PANEL_WINDOW_HEIGHT = 600;
export const CLOSED_SIDE_WINDOW = { width: 600, height: 88 };
// Below this height a closed panel's window size is the bar's, not a size worth keeping.
export const MIN_STORED_PANEL_HEIGHT = 200;

export function readPanelLayout(): PanelLayout {
  const stored = readJson(STORAGE_KEYS.PANEL_LAYOUT);
  const s = (stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {}) as Record<string, unknown>;
  const flag = (v: unknown) => v === true;
  const size = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : undefined);
  const layout: PanelLayout = {
    isMaximized: flag(s.isMaximized),
    chatOpen: flag(s.chatOpen),
    chatWide: flag(s.chatWide),
    refOpen: flag(s.refOpen),
    refWide: flag(s.refWide),
  };
  const w = size(s.expandedWidth);
  const h = size(s.expandedHeight);
  if (w !== undefined) layout.expandedWidth = w;
  if (h !== undefined) layout.expandedHeight = h;
  return layout;
}

export function writePanelLayout(layout: PanelLayout): void {
  safeLocalStorage.setItem(STORAGE_KEYS.PANEL_LAYOUT, JSON.stringify(layout));
}

// The expanded overlay's width: the main column and the open side columns.
export function panelWidth(layout: Pick<PanelLayout, 'isMaximized' | 'chatOpen' | 'chatWide' | 'refOpen' | 'refWide'>): number {
  let width = layout.isMaximized ? 1000 : 600;
  if (layout.chatOpen) width += layout.chatWide ? 680 : 380;
  if (layout.refOpen) width += layout.refWide ? 560 : 320;
  return width;
}

// --- the listen button ---

export type ListenIcon = 'alert' | 'spinner' | 'stop' | 'headphones';

// Whether an answer is near enough to load the answer renderer: a heard line was transcribed
// (its answer follows once the turn ends), or an answer or a chat reply is on its way. Not when
// speech is first detected: loading the renderer then would hold up the transcriptions of the
// segments that follow it.
export function answerRendererWanted(s: { lastTranscription: string; isAIProcessing: boolean; isChatProcessing: boolean }): boolean {
  return s.lastTranscription !== '' || s.isAIProcessing || s.isChatProcessing;
}

export function listenButtonFace(s: { setupRequired: boolean; error: string; isProcessing: boolean; capturing: boolean }): { label: string; icon: ListenIcon } {
  if (s.setupRequired) return { label: 'Setup required - Click for instructions', icon: 'alert' };
  if (s.error) return { label: `Error: ${s.error}`, icon: 'alert' };
  if (s.isProcessing) return { label: 'Transcribing audio...', icon: 'spinner' };
  if (s.capturing) return { label: 'Listening. Click to stop', icon: 'stop' };
  return { label: 'Start listening', icon: 'headphones' };
}

// --- headings ---

export type TriageIcon = 'wand' | 'notebook' | 'checklist' | 'question' | 'sparkles';

const TRIAGE_ICONS: Record<TriageMode, TriageIcon> = { answer: 'wand', note: 'notebook', action: 'checklist', ask: 'question' };

export function triageHeader(mode: TriageMode | undefined, topic: string | undefined): { headline: string; icon: TriageIcon } {
  const headline = (topic ?? '').trim() || (mode ? TRIAGE_LABELS[mode] : '') || '';
  return { headline, icon: mode ? TRIAGE_ICONS[mode] : 'sparkles' };
}

export type InsightIcon = 'diagram' | 'wand' | 'bubble' | 'magnifier' | 'eye' | 'star' | 'checklist' | 'sparkles';

const INSIGHT_KEYWORDS: ReadonlyArray<[InsightIcon, readonly string[]]> = [
  ['diagram', ['diagram', 'visual', 'flow', 'chart', 'map']],
  ['wand', ['say', 'respond', 'reply', 'answer', 'pitch']],
  ['bubble', ['question', 'ask', 'follow']],
  ['magnifier', ['fact', 'verify', 'check', 'accurate', 'research']],
  ['eye', ['recap', 'summary', 'summarize', 'overview']],
  ['star', ['strength', 'highlight', 'impact', 'achievement', 'star', 'standout']],
  ['checklist', ['step', 'action', 'next', 'todo', 'task']],
];

// The icon of a quick action from keywords of its label; the first match wins.
export function insightIcon(label: string): InsightIcon {
  const lower = label.toLowerCase();
  for (const [icon, words] of INSIGHT_KEYWORDS) if (words.some((w) => lower.includes(w))) return icon;
  return 'sparkles';
}

// --- threads ---

export type ThreadVariant = 'transcript' | 'chat';

// The stored messages a thread shows, oldest first.
export function threadMessages(messages: readonly Message[], variant: ThreadVariant, showTranscript: boolean): Message[] {
  return messages
    .filter((m) => (m.origin ?? 'transcript') === variant)
    .filter((m) => variant === 'chat' || showTranscript || m.role === 'assistant')
    .sort((a, b) => a.timestamp - b.timestamp);
}

export type ThreadEntry = { kind: 'message'; message: Message } | { kind: 'untranscribed'; speech: UntranscribedSpeech };

// The thread's messages (as threadMessages gives them) with the speech that could not be
// transcribed, each in its place by time.
export function threadEntries(messages: readonly Message[], untranscribed: readonly UntranscribedSpeech[]): ThreadEntry[] {
  const entries: ThreadEntry[] = [];
  let next = 0;
  const notes = [...untranscribed].sort((a, b) => a.at - b.at);
  for (const message of messages) {
    while (next < notes.length && notes[next]!.at < message.timestamp) entries.push({ kind: 'untranscribed', speech: notes[next++]! });
    entries.push({ kind: 'message', message });
  }
  while (next < notes.length) entries.push({ kind: 'untranscribed', speech: notes[next++]! });
  return entries;
}

// The keys of a thread's bubbles. The answer streaming in has a key of its own; once it is
// stored, its message takes that key over, so that the thread keeps the bubble the answer
// streamed into (and the Markdown already rendered there) instead of rendering the whole answer
// anew in a bubble of its own, in the frame the stream ends.
export interface BubbleKeys {
  serial: number;
  // The key of the answer streaming in, while one does.
  live: string | null;
  // The messages the thread held while the answer streamed: the stored answer is none of them.
  before: ReadonlySet<string>;
  // Stored answers that took the key of the bubble they streamed into.
  kept: ReadonlyMap<string, string>;
}

export const NO_BUBBLE_KEYS: BubbleKeys = { serial: 0, live: null, before: new Set(), kept: new Map() };

// The keys after a render of the thread: `streaming` says whether an answer streams in now,
// `messages` are the thread's stored messages. The answer stored as the stream ends is the
// newest assistant message that was not there while it streamed; a stream that ends without
// one (a skip, a failure) lets its key go.
export function nextBubbleKeys(keys: BubbleKeys, streaming: boolean, messages: readonly Message[]): BubbleKeys {
  if (streaming) {
    const ids = messages.map((m) => m.id);
    if (keys.live !== null && ids.length === keys.before.size && ids.every((id) => keys.before.has(id))) return keys;
    const serial = keys.live === null ? keys.serial + 1 : keys.serial;
    return { ...keys, serial, live: keys.live ?? `live-${serial}`, before: new Set(ids) };
  }
  if (keys.live === null) return keys;
  let stored: Message | undefined;
  for (let i = messages.length - 1; i >= 0 && !stored; i -= 1) {
    const m = messages[i]!;
    if (m.role === 'assistant' && !keys.before.has(m.id)) stored = m;
  }
  const kept = stored ? new Map(keys.kept).set(stored.id, keys.live) : keys.kept;
  return { ...keys, live: null, before: NO_BUBBLE_KEYS.before, kept };
}

// The key of a stored message's bubble.
export function bubbleKey(keys: BubbleKeys, message: Message): string {
  return keys.kept.get(message.id) ?? message.id;
}

export function chatAnswerCount(messages: readonly Message[]): number {
  return messages.filter((m) => m.role === 'assistant' && m.origin === 'chat').length;
}

// --- chat suggestions ---

export const MAX_PINNED = 2;
const SHOWN_SUGGESTIONS = 4;

export function readPinnedSuggestions(): Suggestion[] {
  const stored = readJson(STORAGE_KEYS.PINNED_CHAT_SUGGESTIONS);
  if (!Array.isArray(stored)) return [];
  return stored.filter((s): s is Suggestion => !!s && typeof s === 'object' && typeof s.label === 'string' && typeof s.prompt === 'string').slice(0, MAX_PINNED);
}

export function writePinnedSuggestions(pins: readonly Suggestion[]): void {
  void setSyncedItem(STORAGE_KEYS.PINNED_CHAT_SUGGESTIONS, JSON.stringify(pins.slice(0, MAX_PINNED).map(({ label, prompt }) => ({ label, prompt }))));
}

const key = (label: string) => label.trim().toLowerCase();

// The suggestions under the pins: the first live insights, topped up with quick actions while
// there are fewer than three, without the pinned ones, so that pins and these make four.
export function dynamicSuggestions(insights: readonly Suggestion[], quickActions: readonly string[], pinned: readonly Suggestion[]): Suggestion[] {
  const list: Suggestion[] = insights.slice(0, SHOWN_SUGGESTIONS).map((s) => ({ label: s.label, prompt: s.prompt }));
  for (const label of quickActions) {
    if (list.length >= 3) break;
    if (list.some((s) => key(s.label) === key(label))) continue;
    list.push({ label, prompt: expandQuickAction(label) });
  }
  const pinnedKeys = new Set(pinned.map((p) => key(p.label)));
  return list
    .slice(0, SHOWN_SUGGESTIONS)
    .filter((s) => !pinnedKeys.has(key(s.label)))
    .slice(0, Math.max(0, SHOWN_SUGGESTIONS - pinned.length));
}

export function pinButton(pinned: boolean, pinnedCount: number): { title: string; disabled: boolean } {
  if (pinned) return { title: 'Unpin', disabled: false };
  if (pinnedCount >= MAX_PINNED) return { title: 'Max 2 pinned', disabled: true };
  return { title: 'Pin suggestion', disabled: false };
}

// What sending from the chat column asks: the text, or a question about the images alone.
export function chatSendText(text: string, images: number): string | null {
  const trimmed = text.trim();
  if (trimmed !== '') return trimmed;
  return images > 0 ? "What's in this image?" : null;
}

// The part of a data URL after its comma (the base64 text).
export function base64OfDataUrl(url: string): string {
  const comma = url.indexOf(',');
  return comma >= 0 ? url.slice(comma + 1) : url;
}

// Whether the arrow keys may scroll the thread: never while the user types.
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== 'function') return false;
  const el = target as HTMLElement;
  if (el.isContentEditable) return true;
  return el.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]') !== null;
}

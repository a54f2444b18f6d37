// Vectors for texts: the hosted "embeddings" function while signed in; otherwise the user's own
// OpenAI key (from the secure storage) against the embeddings API directly.
import { backendEmbed, isManagedModeEnabled, MANAGED_EMBEDDING_MODEL, pluginFetch } from '../backend';
import { keychain } from '../bridge';
import { STORAGE_KEYS, safeLocalStorage } from '../data';
import { getServiceSettings, serviceUrl } from './services';

export const EMBEDDING_INPUT_LIMIT = 8000;
export const NO_EMBEDDING_KEY = 'No OpenAI API key available for embeddings. Configure one in Memory settings.';

interface LegacySelection {
  provider?: unknown;
  variables?: Record<string, unknown>;
}

function readSelection(key: string): LegacySelection | null {
  const text = safeLocalStorage.getItem(key);
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as LegacySelection) : null;
  } catch {
    return null;
  }
}

function openAiKeyOf(selection: LegacySelection | null): string {
  if (!selection || typeof selection.provider !== 'string' || !selection.provider.toLowerCase().includes('openai')) return '';
  const key = selection.variables?.api_key;
  return typeof key === 'string' ? key.trim() : '';
}

const LEGACY_KEYS = [STORAGE_KEYS.LEGACY_STT_PROVIDER, STORAGE_KEYS.LEGACY_AI_PROVIDER] as const;

// An OpenAI key an older version kept in plain local storage, if any.
export function legacyOpenAiKey(): string {
  for (const key of LEGACY_KEYS) {
    const found = openAiKeyOf(readSelection(key));
    if (found) return found;
  }
  return '';
}

// Takes the key out of the older selections (the rest of each selection stays).
function forgetLegacyKeys(): void {
  for (const key of LEGACY_KEYS) {
    const selection = readSelection(key);
    if (!openAiKeyOf(selection) || !selection?.variables) continue;
    const { api_key: _dropped, ...variables } = selection.variables;
    safeLocalStorage.setItem(key, JSON.stringify({ ...selection, variables }));
  }
}

async function secureItem(key: string): Promise<string> {
  try {
    return ((await keychain.get(key)) ?? '').trim();
  } catch (reason) {
    console.warn(`Couldn't read ${key} from the secure storage:`, reason);
    return '';
  }
}

// The user's own OpenAI key. One found only in an older version's plain settings is moved into the
// secure storage and removed there; if the secure storage refuses it, it is used as it is.
export async function embeddingApiKey(): Promise<string> {
  const stored = await secureItem(STORAGE_KEYS.EMBEDDING_API_KEY);
  if (stored) return stored;
  const legacy = legacyOpenAiKey();
  if (!legacy) return '';
  try {
    await keychain.save(STORAGE_KEYS.EMBEDDING_API_KEY, legacy);
    forgetLegacyKeys();
  } catch (reason) {
    console.warn("Couldn't move the OpenAI key into the secure storage:", reason);
  }
  return legacy;
}

export async function readSecureItem(key: string): Promise<string> {
  return secureItem(key);
}

async function embedDirect(input: string[]): Promise<number[][]> {
  const key = await embeddingApiKey();
  if (!key) throw new Error(NO_EMBEDDING_KEY);
  const { openaiUrl } = await getServiceSettings();
  const response = await pluginFetch(serviceUrl(openaiUrl, '/v1/embeddings', 'the embeddings API'), {
    method: 'POST',
    headers: { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ model: MANAGED_EMBEDDING_MODEL, input }),
  });
  if (!response.ok) {
    const text = await response.text().catch(() => '');
    throw new Error(`Embedding request failed (${response.status}): ${text}`);
  }
  const reply = (await response.json()) as { data?: Array<{ index?: number; embedding: number[] }> };
  return [...(reply.data ?? [])].sort((a, b) => (a.index ?? 0) - (b.index ?? 0)).map((item) => item.embedding);
}

export async function embedTexts(texts: readonly string[]): Promise<number[][]> {
  const input = texts.map((t) => t.slice(0, EMBEDDING_INPUT_LIMIT));
  if (input.length === 0) return [];
  const vectors = isManagedModeEnabled() ? await backendEmbed(input) : await embedDirect(input);
  if (vectors.length !== input.length || vectors.some((v) => !Array.isArray(v))) {
    throw new Error(`The embeddings reply holds ${vectors.length} vectors for ${input.length} texts`);
  }
  return vectors;
}

export async function embedText(text: string): Promise<number[]> {
  const [vector] = await embedTexts([text]);
  return vector!;
}

// Adding documents to the memory: read (files through the back end), tidied into markdown,
// chunked, embedded, and stored in place of the source's previous chunks together with the
// formatted body, all in one transaction: a failure at any point leaves the previous chunks and
// body as they were.
import { errorText, invoke } from '../bridge';
import { bodyEntries, getFileDocumentBody, getFileDocumentFormat, selectionEntries, setFileDocumentBody, writeWithSettings, DOC_FORMAT_VERSION } from './bodies';
import { chunkText } from './chunks';
import { embedTexts } from './embeddings';
import { structureDocumentText } from './layout';
import { deleteSourceIn, insertMemoriesIn } from './memoryStore';

export const RESEARCH_PREFIX = 'research:';
export const EMPTY_FILE = 'File is empty or unreadable';
export const EMPTY_TEXT = 'Nothing to add: text was empty.';

export interface IngestResult {
  path: string;
  label: string;
  chunks: number;
  error?: string;
}

export function labelOfPath(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  const name = path.slice(cut + 1);
  return name === '' ? path : name;
}

export function isResearchSource(source: string): boolean {
  return source.startsWith(RESEARCH_PREFIX);
}

// Structures, chunks, embeds and stores `text` as `source`. Throws on any failure; nothing is
// written unless everything is.
async function store(source: string, label: string, text: string, sessionId: string | null, empty: string): Promise<number> {
  const markdown = structureDocumentText(text);
  const chunks = chunkText(markdown);
  if (chunks.length === 0) throw new Error(empty);
  const vectors = await embedTexts(chunks);
  return writeWithSettings(async (db) => {
    await deleteSourceIn(db, source);
    const n = await insertMemoriesIn(
      db,
      chunks.map((content, i) => ({ kind: 'file' as const, content, embedding: vectors[i]!, source, sourceLabel: label, sessionId })),
    );
    return { result: n, entries: bodyEntries(source, markdown) };
  });
}

export async function ingestFile(path: string, sessionId: string | null = null): Promise<IngestResult> {
  const label = labelOfPath(path);
  try {
    const text = await invoke('read_file_text', { path });
    return { path, label, chunks: await store(path, label, text, sessionId, EMPTY_FILE) };
  } catch (reason) {
    return { path, label, chunks: 0, error: errorText(reason) };
  }
}

export async function ingestFiles(paths: readonly string[], sessionId: string | null = null): Promise<IngestResult[]> {
  const results: IngestResult[] = [];
  for (const path of paths) results.push(await ingestFile(path, sessionId));
  return results;
}

export async function ingestTextDocument({
  source,
  label,
  text,
  sessionId = null,
}: {
  source: string;
  label: string;
  text: string;
  sessionId?: string | null;
}): Promise<IngestResult> {
  try {
    if ((text ?? '').trim() === '') throw new Error(EMPTY_TEXT);
    return { path: source, label, chunks: await store(source, label, text, sessionId, EMPTY_TEXT) };
  } catch (reason) {
    return { path: source, label, chunks: 0, error: errorText(reason) };
  }
}

// Soft-deletes the source's chunks and forgets its body, version and on/off choice, in one
// transaction (a document added again later starts switched on).
export async function removeFileDocument(source: string): Promise<void> {
  await writeWithSettings(async (db) => {
    await deleteSourceIn(db, source);
    return { result: undefined, entries: [...bodyEntries(source, null, { onlyChanged: true }), ...selectionEntries(source, true)] };
  });
}

// The body to show: the stored one when it is current (or a research brief); otherwise the file is
// read and structured again, and the new body kept.
export async function ensureFormattedDocumentBody(source: string): Promise<string | null> {
  const stored = getFileDocumentBody(source);
  if (getFileDocumentFormat(source) >= DOC_FORMAT_VERSION || isResearchSource(source)) return stored;
  let formatted: string;
  try {
    formatted = structureDocumentText(await invoke('read_file_text', { path: source }));
  } catch (reason) {
    console.warn("Couldn't re-read file for formatting:", reason);
    return stored;
  }
  if (formatted.trim() === '') return stored;
  try {
    await setFileDocumentBody(source, formatted);
  } catch (reason) {
    console.warn("Couldn't keep the formatted body:", reason);
  }
  return formatted.trim();
}

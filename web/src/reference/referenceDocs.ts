// The documents the reference panel can open: the files of the document memory (uploads and
// research briefs, from every scope), read as their formatted body when there is one.
import { getChunkTexts, getFileDocumentBody, isResearchSource, joinChunks, listMemorySources } from '../documents';

export interface ReferenceDoc {
  source: string;
  label: string;
  origin: 'research' | 'upload';
  chunks: number;
  createdAt: number;
}

export async function listReferenceDocs(): Promise<ReferenceDoc[]> {
  const sources = await listMemorySources(null, true);
  return sources
    .filter((s) => s.kind === 'file')
    .map((s) => ({
      source: s.source,
      label: s.source_label || s.source,
      origin: isResearchSource(s.source) ? 'research' : 'upload',
      chunks: s.chunks,
      createdAt: s.created_at,
    }));
}

// The document's formatted body, else its chunks put back together (their overlaps once).
export async function loadReferenceDoc(source: string): Promise<string> {
  const body = getFileDocumentBody(source);
  if (body !== null) return body;
  const chunks = (await getChunkTexts(source)).filter((c) => c.trim() !== '');
  return joinChunks(chunks);
}

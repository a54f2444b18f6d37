// What the files page lists: the document sources of kind "file", split into uploads (file paths)
// and research briefings, filtered by a search over their labels.
import { isResearchSource } from './ingest';
import type { MemorySource } from './memoryStore';

export type FilesTab = 'all' | 'uploads' | 'research';

export function sourceLabel(s: Pick<MemorySource, 'source' | 'source_label'>): string {
  return s.source_label || s.source;
}

export function inTab(s: MemorySource, tab: FilesTab): boolean {
  if (tab === 'all') return true;
  return (tab === 'research') === isResearchSource(s.source);
}

export function filterSources(sources: readonly MemorySource[], tab: FilesTab, query: string): MemorySource[] {
  const q = query.trim().toLowerCase();
  return sources.filter((s) => inTab(s, tab) && (q === '' || sourceLabel(s).toLowerCase().includes(q)));
}

export function tabCounts(sources: readonly MemorySource[]): Record<FilesTab, number> {
  const research = sources.filter((s) => isResearchSource(s.source)).length;
  return { all: sources.length, uploads: sources.length - research, research };
}

export const SEARCH_PLACEHOLDERS: Record<FilesTab, string> = {
  all: 'Search files & research…',
  uploads: 'Search uploads…',
  research: 'Search research…',
};

// The text of an empty list, and which buttons it offers.
export function emptyState(tab: FilesTab, searching: boolean): { text: string; buttons: Array<'walkthrough' | 'upload' | 'research'> } {
  if (searching) return { text: 'No matches for this search.', buttons: [] };
  if (tab === 'uploads') return { text: 'No uploaded files yet.', buttons: ['upload'] };
  if (tab === 'research') return { text: 'No research briefings yet.', buttons: ['research'] };
  return { text: 'Nothing here yet. Upload a document or start the research walkthrough.', buttons: ['walkthrough', 'upload'] };
}

export const TEXT_FILE_FILTERS = [
  {
    name: 'Text & documents',
    extensions: [
      'pdf',
      'txt',
      'md',
      'markdown',
      'mdx',
      'json',
      'csv',
      'tsv',
      'yaml',
      'yml',
      'html',
      'xml',
      'js',
      'jsx',
      'ts',
      'tsx',
      'py',
      'rb',
      'go',
      'rs',
      'java',
      'c',
      'cpp',
      'cs',
      'php',
      'sh',
      'sql',
      'toml',
      'ini',
      'log',
    ],
  },
];

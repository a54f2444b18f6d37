// The code panel's rules: the editor language of a fence tag, the file name, the height.

const LANGUAGE_OF_TAG: Record<string, string> = {
  js: 'javascript',
  node: 'javascript',
  ts: 'typescript',
  tsx: 'typescript',
  py: 'python',
  sh: 'shell',
  shell: 'shell',
  bash: 'shell',
  zsh: 'shell',
  yml: 'yaml',
  'c++': 'cpp',
  cpp: 'cpp',
  csharp: 'csharp',
  'c#': 'csharp',
};

// The editor's language id for a fence tag: the common aliases mapped, anything else as it is,
// no tag plain text.
export function mapEditorLanguage(tag: string | null | undefined): string {
  const t = (tag ?? '').trim().toLowerCase();
  if (!t) return 'plaintext';
  return LANGUAGE_OF_TAG[t] ?? t;
}

const EXTENSION: Record<string, string> = { javascript: 'js', typescript: 'ts', python: 'py' };

export function solutionFileName(language: string): string {
  const id = mapEditorLanguage(language);
  return `solution.${EXTENSION[id] ?? id}`;
}

// The tag as the title bar shows it.
export function codeTagLabel(language: string | null | undefined): string {
  const t = (language ?? '').trim();
  return t ? t.toUpperCase() : 'code';
}

export const LINE_HEIGHT = 19;
const PADDING = 20;
const MIN_HEIGHT = 96;
const MAX_HEIGHT = 440;

// Pixels: 19 per line and 20 more, between 96 and 440.
export function codePanelHeight(code: string): number {
  const lines = code.split('\n').length;
  return Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, lines * LINE_HEIGHT + PADDING));
}

// @vitest-environment node
// What each window loads before it shows anything, read from a production build made in memory:
// the entry (every window), then the chunk of the window's root with everything it imports.
import { fileURLToPath } from 'node:url';
import { build, type Rollup } from 'vite';
import { beforeAll, describe, expect, it } from 'vitest';

const WEB = fileURLToPath(new URL('../..', import.meta.url));
const rel = (id: string) => id.replace(WEB, '').replace(/^.*\/node_modules\//, 'node_modules/');

let chunks: Rollup.OutputChunk[] = [];
let html = '';

beforeAll(async () => {
  // As `npm run build` makes it (the test runner's own NODE_ENV would pick the libraries'
  // development builds); this file runs in a process of its own.
  process.env.NODE_ENV = 'production';
  const out = await build({ configFile: `${WEB}vite.config.ts`, root: WEB, mode: 'production', logLevel: 'silent', build: { write: false } });
  const outputs = (Array.isArray(out) ? out : [out]) as Rollup.RollupOutput[];
  const files = outputs.flatMap((o) => o.output);
  chunks = files.filter((f): f is Rollup.OutputChunk => f.type === 'chunk');
  const page = files.find((f) => f.fileName === 'index.html');
  html = page?.type === 'asset' ? String(page.source) : '';
}, 120_000);

function chunkOf(source: string): Rollup.OutputChunk {
  const chunk = chunks.find((c) => c.facadeModuleId && rel(c.facadeModuleId) === source);
  if (!chunk) throw new Error(`no chunk is built for ${source}`);
  return chunk;
}

// The chunk files loaded with `start` (its static imports, transitively).
function closure(...start: Rollup.OutputChunk[]): Set<string> {
  const byName = new Map(chunks.map((c) => [c.fileName, c]));
  const seen = new Set<string>();
  const walk = (c: Rollup.OutputChunk) => {
    if (seen.has(c.fileName)) return;
    seen.add(c.fileName);
    for (const name of c.imports) walk(byName.get(name)!);
  };
  start.forEach(walk);
  return seen;
}

// The modules a window evaluates before its root renders.
function firstLoad(root?: string): string[] {
  const entry = chunks.find((c) => c.isEntry && c.facadeModuleId && rel(c.facadeModuleId) === 'index.html');
  if (!entry) throw new Error('no entry chunk for index.html');
  const files = closure(entry, ...(root ? [chunkOf(root)] : []));
  return chunks.filter((c) => files.has(c.fileName)).flatMap((c) => Object.keys(c.modules).map(rel));
}

// What no window shows first: the dashboard's pages, the document memory, the code runners, the
// rich-text and code editors, the Markdown renderer with its highlighter and the diagram renderer.
const LATER = [
  'src/documents/',
  'src/practice/runners/',
  'src/ui/editor/',
  'node_modules/monaco-editor/',
  'src/shell/settings/',
  'src/shell/bugReport/ReportBug.tsx',
  'src/personas/PersonasPage.tsx',
  'src/personas/ProfilePage.tsx',
  'src/documents/FilesPage.tsx',
  'src/practice/InterviewPracticePage.tsx',
  'src/tutorials/TutorialsPage.tsx',
  'src/home/HomePage.tsx',
  'src/recaps/list/RecapsPage.tsx',
  'src/recaps/view/View.tsx',
  'src/reference/ReferencePanel.tsx',
  'src/shell/settings/ScreenshotConfigs.tsx',
  'src/ui/markdown/MarkdownRenderer.tsx',
  'node_modules/mermaid/',
  'node_modules/@tiptap/',
  'node_modules/shiki/',
  'node_modules/katex/',
];

describe('what each window loads first', () => {
  it.each([
    {
      window: 'the overlay',
      root: 'src/shell/roots/OverlayRoot.tsx',
      holds: ['src/shell/overlay/App.tsx', 'src/copilot/engine/LiveCopilot.ts', 'src/copilot/panel/SystemAudio.tsx'],
      lacks: [...LATER, 'src/shell/frame/DashboardLayout.tsx', 'src/shell/frame/LoginPage.tsx'],
    },
    {
      window: 'the dashboard',
      root: 'src/shell/roots/DashboardRoot.tsx',
      holds: ['src/shell/frame/DashboardLayout.tsx', 'src/shell/frame/Sidebar.tsx', 'src/shell/frame/LoginPage.tsx'],
      // Nothing of the live copilot: the dashboard shows no overlay bar.
      lacks: [...LATER, 'src/shell/overlay/App.tsx', 'src/copilot/engine/LiveCopilot.ts', 'src/copilot/engine/useSystemAudio.ts', 'src/copilot/panel/'],
    },
    {
      window: 'a region selection',
      root: 'src/shell/roots/SelectionRoot.tsx',
      holds: ['src/shell/selection/SelectionPage.tsx'],
      lacks: [...LATER, 'src/shell/roots/RoutedRoot.tsx', 'node_modules/react-router/', 'node_modules/@supabase/'],
    },
  ])('$window loads its own root and nothing it does not show first', ({ root, holds, lacks }) => {
    const modules = firstLoad(root);
    for (const m of holds) expect(modules).toContain(m);
    expect(modules.filter((m) => lacks.some((prefix) => m.startsWith(prefix)))).toEqual([]);
  });

  it('keeps the entry to the choice of root: no React, no root', () => {
    const modules = firstLoad();
    expect(modules).toContain('src/shell/start.tsx');
    expect(modules.filter((m) => m.startsWith('node_modules/react') || m.includes('/roots/'))).toEqual([]);
  });

  it('preloads with the page what both routed windows load first, and nothing only one of them needs', () => {
    const entry = chunks.find((c) => c.isEntry && c.facadeModuleId && rel(c.facadeModuleId) === 'index.html')!;
    const overlay = closure(chunkOf('src/shell/roots/OverlayRoot.tsx'));
    const dashboard = closure(chunkOf('src/shell/roots/DashboardRoot.tsx'));
    const both = [...overlay].filter((f) => dashboard.has(f));
    const preloaded = [...html.matchAll(/<link rel="modulepreload"[^>]* href="\/([^"]+)"/g)].map((m) => m[1]);
    expect(new Set(preloaded)).toEqual(new Set([...closure(entry), ...both].filter((f) => f !== entry.fileName)));
    // React and the router come with the page; the roots and what only one of them needs do not.
    const preloadedModules = chunks.filter((c) => preloaded.includes(c.fileName)).flatMap((c) => Object.keys(c.modules).map(rel));
    expect(preloadedModules).toContain('node_modules/react-dom/cjs/react-dom-client.production.js');
    const onlyOne = [
      'src/shell/roots/OverlayRoot.tsx',
      'src/shell/roots/DashboardRoot.tsx',
      'src/shell/overlay/App.tsx',
      'src/copilot/engine/LiveCopilot.ts',
      'src/shell/frame/DashboardLayout.tsx',
    ];
    for (const only of onlyOne) {
      expect(preloadedModules.filter((m) => m.startsWith(only))).toEqual([]);
    }
  });
});

// @vitest-environment node
// What each window loads before it shows anything, read from a production build made in memory:
// the entry of the window kind's own page with everything it imports; or, from the page any
// window may load, its entry, then the chunk of the window's root.
import { fileURLToPath } from 'node:url';
import { build, type Rollup } from 'vite';
import { beforeAll, describe, expect, it } from 'vitest';

const WEB = fileURLToPath(new URL('../..', import.meta.url));
const rel = (id: string) => id.replace(WEB, '').replace(/^.*\/node_modules\//, 'node_modules/');

let chunks: Rollup.OutputChunk[] = [];
const pages = new Map<string, string>();

beforeAll(async () => {
  // As `npm run build` makes it (the test runner's own NODE_ENV would pick the libraries'
  // development builds); this file runs in a process of its own.
  process.env.NODE_ENV = 'production';
  const out = await build({ configFile: `${WEB}vite.config.ts`, root: WEB, mode: 'production', logLevel: 'silent', build: { write: false } });
  const outputs = (Array.isArray(out) ? out : [out]) as Rollup.RollupOutput[];
  const files = outputs.flatMap((o) => o.output);
  chunks = files.filter((f): f is Rollup.OutputChunk => f.type === 'chunk');
  for (const f of files) if (f.type === 'asset' && f.fileName.endsWith('.html')) pages.set(f.fileName, String(f.source));
}, 120_000);

// The chunk of the page any window may load that holds `source` (a root, loaded there by name).
function chunkOf(source: string): Rollup.OutputChunk {
  const chunk = chunks.find((c) => !c.isEntry && c.moduleIds.some((id) => rel(id) === source));
  if (!chunk) throw new Error(`no chunk is built for ${source}`);
  return chunk;
}

function entryOf(page: string): Rollup.OutputChunk {
  const entry = chunks.find((c) => c.isEntry && c.facadeModuleId && rel(c.facadeModuleId) === page);
  if (!entry) throw new Error(`no entry chunk for ${page}`);
  return entry;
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

const modulesOf = (files: Set<string>) => chunks.filter((c) => files.has(c.fileName)).flatMap((c) => Object.keys(c.modules).map(rel));

// The modules a window evaluates before its root renders, from `page`; from the page any window
// may load, its entry and the chunk of the root its label picks.
function firstLoad(page: string, root?: string): string[] {
  return modulesOf(closure(entryOf(page), ...(root ? [chunkOf(root)] : [])));
}

// The files a page names for the web view to fetch beside its entry.
function preloadsOf(page: string): string[] {
  const html = pages.get(page);
  if (html === undefined) throw new Error(`no page ${page} is built`);
  return [...html.matchAll(/<link rel="modulepreload"[^>]* href="\/([^"]+)"/g)].map((m) => m[1]!);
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
  // The hosted backend's client library loads once the sign-in state asks for the session.
  'node_modules/@supabase/',
];

// The dashboard's start page (the list of recaps): the dashboard shows it in its first routed
// frame.
const DASHBOARD_START_PAGE = 'src/recaps/list/RecapsPage.tsx';

const OVERLAY = {
  root: 'src/shell/roots/OverlayRoot.tsx',
  holds: ['src/shell/overlay/App.tsx', 'src/copilot/engine/LiveCopilot.ts', 'src/copilot/panel/SystemAudio.tsx'],
  // Nothing of the dashboard: its frame, the sign-in forms, onboarding.
  lacks: [...LATER, 'src/shell/frame/DashboardLayout.tsx', 'src/shell/frame/LoginPage.tsx', 'src/backend/SignIn.tsx', 'src/personas/OnboardingFlow.tsx'],
};
const DASHBOARD = {
  root: 'src/shell/roots/DashboardRoot.tsx',
  holds: ['src/shell/frame/DashboardLayout.tsx', 'src/shell/frame/Sidebar.tsx', 'src/shell/frame/LoginPage.tsx', DASHBOARD_START_PAGE],
  // Nothing of the live copilot: the dashboard shows no overlay bar.
  lacks: [
    ...LATER.filter((m) => m !== DASHBOARD_START_PAGE),
    'src/shell/overlay/App.tsx',
    'src/copilot/engine/LiveCopilot.ts',
    'src/copilot/engine/useSystemAudio.ts',
    'src/copilot/panel/',
  ],
};
const SELECTION = {
  root: 'src/shell/roots/SelectionRoot.tsx',
  holds: ['src/shell/selection/SelectionPage.tsx'],
  lacks: [...LATER, 'src/shell/roots/RoutedRoot.tsx', 'node_modules/react-router/', 'src/shell/frame/', 'src/shell/overlay/App.tsx'],
};
const KINDS = [
  { window: 'the overlay', page: 'overlay.html', ...OVERLAY },
  { window: 'the dashboard', page: 'dashboard.html', ...DASHBOARD },
  { window: 'a region selection', page: 'selection.html', ...SELECTION },
];

describe('what each window loads first', () => {
  it.each(KINDS)('$window has a page of its own that holds its root and nothing it does not show first', ({ page, root, holds, lacks }) => {
    const modules = firstLoad(page);
    expect(modules).toContain(root);
    for (const m of holds) expect(modules).toContain(m);
    expect(modules.filter((m) => lacks.some((prefix) => m.startsWith(prefix)))).toEqual([]);
    // No other window's root comes along.
    const others = KINDS.filter((k) => k.page !== page).map((k) => k.root);
    expect(modules.filter((m) => others.includes(m))).toEqual([]);
  });

  it.each(KINDS)("$window's page preloads exactly what its entry loads", ({ page }) => {
    const entry = entryOf(page);
    expect(new Set(preloadsOf(page))).toEqual(new Set([...closure(entry)].filter((f) => f !== entry.fileName)));
  });

  it.each(KINDS)('from the page any window may load, $window loads its own root and nothing it does not show first', ({ root, holds, lacks }) => {
    const modules = firstLoad('index.html', root);
    for (const m of holds) expect(modules).toContain(m);
    expect(modules.filter((m) => lacks.some((prefix) => m.startsWith(prefix)))).toEqual([]);
  });

  it('keeps the entry of the page any window may load to the choice of root: no React, no root', () => {
    const modules = firstLoad('index.html');
    expect(modules).toContain('src/shell/start.tsx');
    expect(modules.filter((m) => m.startsWith('node_modules/react') || m.includes('/roots/'))).toEqual([]);
  });

  it('preloads with the page any window may load what both routed windows load first, and nothing only one of them needs', () => {
    const entry = entryOf('index.html');
    const overlay = closure(chunkOf(OVERLAY.root));
    const dashboard = closure(chunkOf(DASHBOARD.root));
    const both = [...overlay].filter((f) => dashboard.has(f));
    const preloaded = preloadsOf('index.html');
    expect(new Set(preloaded)).toEqual(new Set([...closure(entry), ...both].filter((f) => f !== entry.fileName)));
    // React and the router come with the page; the roots and what only one of them needs do not.
    const preloadedModules = modulesOf(new Set(preloaded));
    expect(preloadedModules).toContain('node_modules/react-dom/cjs/react-dom-client.production.js');
    const onlyOne = [OVERLAY.root, DASHBOARD.root, 'src/shell/overlay/App.tsx', 'src/copilot/engine/LiveCopilot.ts', 'src/shell/frame/DashboardLayout.tsx'];
    for (const only of onlyOne) {
      expect(preloadedModules.filter((m) => m.startsWith(only))).toEqual([]);
    }
  });
});

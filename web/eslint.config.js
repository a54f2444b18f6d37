// Lint rules, and the import boundaries of the layout described in DEVELOPERS.md.
import js from '@eslint/js';
import { readdirSync } from 'node:fs';
import { relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The foundations, lowest first (each may import the ones its rule below names); the features,
// which stand on every foundation and reach another feature only along an edge of FEATURE_EDGES,
// through that feature's index.ts; and the shell on top of all, the only folder that may import
// every feature.
const FOUNDATIONS = ['bridge', 'ui', 'backend', 'data', 'app', 'ai'];
const FEATURE_EDGES = {
  personas: [],
  documents: ['personas'],
  reference: ['documents'],
  copilot: ['personas', 'documents', 'reference'],
  practice: ['documents'],
  tutorials: ['practice'],
  recaps: ['copilot', 'documents', 'practice', 'reference'],
  home: ['personas', 'practice', 'recaps', 'reference'],
};
const FEATURES = Object.keys(FEATURE_EDGES);
const SHELL = 'shell';

// The edges run one way: an edge to no feature, or a circle of them, stops the lint at once.
function checkEdges(edges) {
  const state = new Map();
  const visit = (feature, path) => {
    if (!(feature in edges)) throw new Error(`FEATURE_EDGES: ${path.at(-1)} names ${feature}, which is no feature.`);
    if (state.get(feature) === 'done') return;
    if (state.get(feature) === 'open') throw new Error(`FEATURE_EDGES run in a circle: ${[...path, feature].join(' -> ')}.`);
    state.set(feature, 'open');
    for (const next of edges[feature]) visit(next, [...path, feature]);
    state.set(feature, 'done');
  };
  for (const feature of Object.keys(edges)) visit(feature, []);
}
checkEdges(FEATURE_EDGES);
const FOLDERS = [...FOUNDATIONS, ...FEATURES, SHELL];

// Relative imports are written with ../ steps; from a file `depth` folders below src/, `depth`
// steps reach src/ itself (fewer stay inside the file's own folder, which may have a subfolder
// named like a top-level one, as shell/app/ does). Files stand at most MAX_DEPTH folders deep.
const MAX_DEPTH = 5;
const DEPTHS = Array.from({ length: MAX_DEPTH }, (_, i) => i + 1);
const up = (depth) => '../'.repeat(depth);

// A source file deeper than that would escape the rules below, so the lint refuses to start.
const SRC = fileURLToPath(new URL('./src', import.meta.url));
for (const entry of readdirSync(SRC, { recursive: true, withFileTypes: true })) {
  const depth = relative(SRC, entry.parentPath).split(sep).filter(Boolean).length;
  if (entry.isFile() && /\.tsx?$/.test(entry.name) && depth > MAX_DEPTH) {
    throw new Error(`${entry.parentPath}/${entry.name} stands ${depth} folders below src/; the import rules reach ${MAX_DEPTH}.`);
  }
}

// Patterns (gitignore style, matched against the import text) for the top-level folders a file
// at `depth` may not import at all, and for the files inside those it may reach only through
// their index: "../personas" is fine, "../personas/x" is not (test helpers have a rule of their
// own, TEST_BAN).
const banned = (folders, depth) => folders.flatMap((f) => [`${up(depth)}${f}`, `${up(depth)}${f}/*`]);
const deepInto = (folders, depth) => folders.flatMap((f) => [`${up(depth)}${f}/*`, `!${up(depth)}${f}/testing`]);

const REACT_BAN = { group: ['react', 'react-dom', 'react-dom/*', 'react-router'] };
const TEST_BAN = { group: ['**/testing/*', '**/testing', '**/test/*'], message: 'Test helpers stay out of the program.' };

// The parts of the shell (its subfolders): each reaches another only through that part's index.ts,
// so that no part leans on another's files. A page loaded on demand is named by its file in an
// `import()`, which this rule does not see.
const SHELL_PARTS = readdirSync(`${SRC}/${SHELL}`, { withFileTypes: true })
  .filter((e) => e.isDirectory())
  .map((e) => e.name);

// Patterns for the parts of a folder that a file of it at `depth` may reach only through their
// index: from the folder's own top level "./part/x", from one of its parts "../part/x", and so on.
const intoParts = (parts, depth) => {
  const top = depth === 1 ? './' : up(depth - 1);
  return parts.map((p) => `${top}${p}/*`);
};

// The import rule of one folder. With `react: false` nothing in it may use React; with
// `pureLogic` its .ts files other than hooks (use*.ts) may not either; `parts` are its subfolders
// that reach each other only through their index.ts.
function boundary(folder, { may, react = true, pureLogic = false, parts = [] }) {
  const others = FOLDERS.filter((f) => f !== folder && !may.includes(f));
  const reachable = FOLDERS.filter((f) => f !== folder && may.includes(f));
  const ignores = ['src/**/*.test.{ts,tsx}', 'src/**/testing/**'];
  return DEPTHS.flatMap((depth) => {
    const patterns = [TEST_BAN];
    if (others.length) patterns.push({ group: banned(others, depth), message: `${folder}/ may import only ${may.join(', ') || 'nothing else under src/'}.` });
    if (reachable.length) patterns.push({ group: deepInto(reachable, depth), message: 'Reach another folder through its index.ts only.' });
    if (parts.length) patterns.push({ group: intoParts(parts, depth), message: `Reach another part of ${folder}/ through its index.ts only.` });
    const rule = (extra) => ({ 'no-restricted-imports': ['error', { patterns: [...patterns, ...extra] }] });
    const here = `src/${folder}/${'*/'.repeat(depth - 1)}`;
    if (!react) return [{ files: [`${here}*.{ts,tsx}`], ignores, rules: rule([{ ...REACT_BAN, message: `${folder}/ holds no React.` }]) }];
    const configs = [{ files: [`${here}*.{ts,tsx}`], ignores, rules: rule([]) }];
    if (pureLogic) {
      configs.push({
        files: [`${here}*.ts`],
        ignores: [...ignores, 'src/**/use*.ts'],
        rules: rule([{ ...REACT_BAN, message: 'Pure logic files hold no React; hooks live in use*.ts, components in .tsx.' }]),
      });
    }
    return configs;
  });
}

export default tseslint.config(
  { ignores: ['dist', 'node_modules', 'coverage'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      // Reported, not refused: re-reading an outside value when a dependency changes is common here.
      'react-hooks/set-state-in-effect': 'warn',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      '@typescript-eslint/consistent-type-imports': ['error', { fixStyle: 'inline-type-imports' }],
      'no-console': 'off',
      // Our failures carry their cause in the message text, which is what the user is shown.
      'preserve-caught-error': 'off',
    },
  },
  // No file imports itself back through others, inside a folder or across folders (type-only
  // imports included: they too tie the files together for whoever reads them).
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'import-x': importX },
    settings: {
      'import-x/extensions': ['.ts', '.tsx', '.js', '.mjs'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.mjs', '.json'] })],
    },
    rules: { 'import-x/no-cycle': ['error', { ignoreExternal: true, includeTypes: true }] },
  },
  // Foundations: bridge knows nothing above it; ui and backend sit on the bridge; data on both;
  // the app-wide state (app/) on all of them.
  ...boundary('bridge', { may: [], react: false }),
  ...boundary('ui', { may: ['bridge'], pureLogic: true }),
  ...boundary('backend', { may: ['bridge'] }),
  ...boundary('data', { may: ['bridge', 'backend'], react: false }),
  ...boundary('app', { may: ['bridge', 'ui', 'backend', 'data'], pureLogic: true }),
  // The AI road: the catalogue and the pipeline, over the hosted backend and the settings.
  ...boundary('ai', { may: ['bridge', 'backend', 'data'], react: false }),
  // Features use the foundations and the features their edges name, those through their index
  // only; the shell uses everything.
  ...FEATURES.flatMap((f) => boundary(f, { may: [...FOUNDATIONS, ...FEATURE_EDGES[f]], pureLogic: true })),
  ...boundary(SHELL, { may: [...FOUNDATIONS, ...FEATURES], pureLogic: true, parts: SHELL_PARTS }),
  {
    files: ['src/**/*.test.{ts,tsx}', 'src/**/testing/**', 'src/test/**', 'vite.config.ts', 'vite/**', 'scripts/**', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
);

// Lint rules, and the import boundaries of the layout described in DEVELOPERS.md.
import js from '@eslint/js';
import { readdirSync } from 'node:fs';
import { relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The foundations, lowest first, then the features in their fixed order: each may import what
// stands before it (a feature only through its index.ts) and nothing after it. A feature that
// must reach one above it registers a callback that the upper one (or the shell) sets. The shell
// stands on top of all and is the only folder that may import every feature.
const FOUNDATIONS = ['bridge', 'ui', 'backend', 'data', 'app'];
const FEATURES = ['copilot', 'personas', 'documents', 'practice', 'tutorials'];
const SHELL = 'shell';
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

// The import rule of one folder. With `react: false` nothing in it may use React; with
// `pureLogic` its .ts files other than hooks (use*.ts) may not either.
function boundary(folder, { may, react = true, pureLogic = false }) {
  const others = FOLDERS.filter((f) => f !== folder && !may.includes(f));
  const reachable = FOLDERS.filter((f) => f !== folder && may.includes(f));
  const ignores = ['src/**/*.test.{ts,tsx}', 'src/**/testing/**'];
  return DEPTHS.flatMap((depth) => {
    const patterns = [TEST_BAN];
    if (others.length) patterns.push({ group: banned(others, depth), message: `${folder}/ may import only ${may.join(', ') || 'nothing else under src/'}.` });
    if (reachable.length) patterns.push({ group: deepInto(reachable, depth), message: 'Reach another folder through its index.ts only.' });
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
  // Features use the foundations and the features before them in FEATURES, those through their
  // index only; the shell uses everything.
  ...FEATURES.flatMap((f, i) => boundary(f, { may: [...FOUNDATIONS, ...FEATURES.slice(0, i)], pureLogic: true })),
  ...boundary(SHELL, { may: [...FOUNDATIONS, ...FEATURES], pureLogic: true }),
  {
    files: ['src/**/*.test.{ts,tsx}', 'src/**/testing/**', 'src/test/**', 'vite.config.ts', 'vite/**', 'scripts/**', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
);

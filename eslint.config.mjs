// Lint rules for the Node code outside the web interface: the local server (server/), the tests'
// scripts (tests/: end-to-end, fixtures, table generators) and the benchmarks (bench/). ESLint and
// its rule sets come from the web interface's packages (web/node_modules); run from the
// repository's root (the unit test `layout_node_lint` does):
//   web/node_modules/.bin/eslint --config eslint.config.mjs --max-warnings 0 .
// web/ and the shell's page scripts (src/shell, tests/shell) have lint configurations of their own.
import { createRequire } from 'node:module';

const require = createRequire(new URL('./web/package.json', import.meta.url));
const js = require('@eslint/js');
const globals = require('globals');
const { createNodeResolver, importX } = require('eslint-plugin-import-x');

export default [
  {
    ignores: ['web/**', 'src/**', 'tests/shell/**', '**/node_modules/**', 'build*/**', '.cache/**'],
  },
  js.configs.recommended,
  {
    files: ['**/*.{js,mjs}'],
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module', globals: { ...globals.node } },
    rules: {
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  // No module imports itself back through others.
  {
    files: ['**/*.{js,mjs}'],
    plugins: { 'import-x': importX },
    settings: { 'import-x/resolver-next': [createNodeResolver({ extensions: ['.js', '.mjs', '.json'] })] },
    rules: { 'import-x/no-cycle': ['error', { ignoreExternal: true }] },
  },
];

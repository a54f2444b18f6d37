// Lint rules for the shell's page scripts and their tests. ESLint and its rule sets come from the
// web interface's packages (web/node_modules); run from the repository's root:
//   web/node_modules/.bin/eslint --config src/shell/eslint.config.mjs --max-warnings 0 \
//     src/shell/gtk/bridge.js tests/shell/bridge_script.test.mjs
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const js = require('@eslint/js');
const globals = require('globals');

export default [
  js.configs.recommended,
  {
    // Injected into pages as it stands: a script, not a module, in the web view's own language.
    files: ['src/shell/**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: { ...globals.browser } },
    rules: {
      'no-var': 'off',
      eqeqeq: 'error',
      'no-implicit-globals': 'error',
      strict: ['error', 'function'],
    },
  },
  {
    files: ['tests/shell/**/*.mjs'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: { ...globals.node } },
  },
];

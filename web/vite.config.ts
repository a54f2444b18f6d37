import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import { curriculumPlugin } from './vite/curriculumPlugin.js';

// The program's version lives in ../VERSION; npm needs it in package.json too. Building or
// testing with the two apart would ship a page that names another version than the program.
const version = readFileSync(new URL('../VERSION', import.meta.url), 'utf8').trim();
const packageVersion = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')).version;
if (packageVersion !== version) {
  throw new Error(
    `web/package.json has version ${packageVersion} but VERSION has ${version}: ` +
      `run \`npm version ${version} --no-git-tag-version\` in web/`,
  );
}

const root = fileURLToPath(new URL('.', import.meta.url));
const repo = fileURLToPath(new URL('..', import.meta.url));

// The program serves dist/ from tavelin://localhost/ under a strict CSP (no inline scripts, no
// eval, nothing fetched from elsewhere), so the build references every file by absolute path
// and bundles every asset (fonts, styles, highlighter grammars) it needs.
export default defineConfig({
  base: '/',
  plugins: [curriculumPlugin(fileURLToPath(new URL('./src/tutorials/curriculum', import.meta.url)))],
  // Workers are files of the program, loaded as modules (the code editor's).
  worker: { format: 'es' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'safari16',
    assetsInlineLimit: 0,
    cssCodeSplit: true,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
    // The manifest names the built file of each source, for scripts that check the built
    // interface (tests/e2e, bench/web).
    manifest: true,
    rolldownOptions: {
      // The standalone entries are imported by scripts for what they export.
      preserveEntrySignatures: 'exports-only',
      input: {
        index: fileURLToPath(new URL('./index.html', import.meta.url)),
        'markdown-standalone': fileURLToPath(new URL('./src/ui/markdown/standalone.tsx', import.meta.url)),
        'practice-standalone': fileURLToPath(new URL('./src/practice/standalone.tsx', import.meta.url)),
      },
      // Several libraries mark their modules "use client"; that directive means nothing here.
      onLog(level, log, handler) {
        if (log.code === 'MODULE_LEVEL_DIRECTIVE') return;
        handler(level, log);
      },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  // The development loop: `npm run dev` serves the interface with hot reload, and a development
  // build of the program loads its windows from here (see DEVELOPERS.md).
  server: {
    host: '127.0.0.1',
    port: 5173,
    strictPort: true,
    fs: { allow: [root, `${repo}config`] },
  },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'jsdom',
    setupFiles: ['src/test/setup.ts'],
    // Component tests load a window's modules afresh; on a busy machine the first takes seconds.
    testTimeout: 20_000,
    css: { modules: { classNameStrategy: 'non-scoped' } },
  },
});

import { readFileSync } from 'node:fs';
import { defineConfig } from 'vitest/config';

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

// The program serves dist/ from tavelin://localhost/ under a strict CSP (no inline scripts), so
// the build must produce exactly one module script and one stylesheet, referenced by absolute path.
export default defineConfig({
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'safari16',
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      // React Router marks its modules "use client"; that directive means nothing in one bundle.
      onLog(level, log, handler) {
        if (log.code === 'MODULE_LEVEL_DIRECTIVE') return;
        handler(level, log);
      },
      output: {
        // No code splitting: every page of the interface lives in the one entry module.
        codeSplitting: false,
        entryFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
  },
});

import { copyFileSync, createReadStream, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { CONTENT } from './vite/content.js';
import { contentPlugin } from './vite/contentPlugin.js';
import { curriculumPlugin } from './vite/curriculumPlugin.js';
import { excalidrawPlugin } from './vite/excalidrawPlugin.js';
import { makePythonSnapshot, PYTHON_SNAPSHOT_FILE } from './vite/pythonSnapshot.js';
import { preloadSharedRootChunks } from './vite/rootPreload.js';

// The program's version lives in ../VERSION; npm needs it in package.json too. Building or
// testing with the two apart would ship a page that names another version than the program.
const version = readFileSync(new URL('../VERSION', import.meta.url), 'utf8').trim();
const packageVersion = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')).version;
if (packageVersion !== version) {
  throw new Error(`web/package.json has version ${packageVersion} but VERSION has ${version}: ` + `run \`npm version ${version} --no-git-tag-version\` in web/`);
}

const root = fileURLToPath(new URL('.', import.meta.url));
const repo = fileURLToPath(new URL('..', import.meta.url));

// The code runners' runtimes, served as files of the program from /vendor/<package>/<version>/
// (the default of the "runtimes" settings): the core of each package, nothing the runners never load.
const RUNTIMES = [
  { name: 'pyodide', files: ['pyodide.mjs', 'pyodide.asm.mjs', 'pyodide.asm.wasm', 'python_stdlib.zip', 'pyodide-lock.json'] },
  { name: 'sql.js', files: ['dist/sql-wasm.js', 'dist/sql-wasm.wasm'] },
].map((runtime) => {
  const dir = path.join(root, 'node_modules', runtime.name);
  const { version } = JSON.parse(readFileSync(path.join(dir, 'package.json'), 'utf8')) as { version: string };
  return { ...runtime, dir, folder: `vendor/${runtime.name}/${version}/` };
});

const RUNTIME_TYPES: Record<string, string> = {
  '.mjs': 'text/javascript',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.zip': 'application/zip',
};

// Copies the runtimes into the build, and serves them from node_modules during development.
function runtimeFiles(): Plugin {
  return {
    name: 'tavelin-runtime-files',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const url = (req.url ?? '').split('?')[0] ?? '';
        for (const runtime of RUNTIMES) {
          if (!url.startsWith(`/${runtime.folder}`)) continue;
          const file = runtime.files.find((f) => path.basename(f) === url.slice(runtime.folder.length + 1));
          if (!file) break;
          res.setHeader('Content-Type', RUNTIME_TYPES[path.extname(file)] ?? 'application/octet-stream');
          createReadStream(path.join(runtime.dir, file)).pipe(res);
          return;
        }
        next();
      });
    },
    async writeBundle(options) {
      const out = options.dir ?? path.join(root, 'dist');
      for (const runtime of RUNTIMES) {
        mkdirSync(path.join(out, runtime.folder), { recursive: true });
        for (const file of runtime.files) copyFileSync(path.join(runtime.dir, file), path.join(out, runtime.folder, path.basename(file)));
      }
      // The development server has none: there the service page makes its own.
      const python = RUNTIMES.find((r) => r.name === 'pyodide');
      if (python) writeFileSync(path.join(out, python.folder, PYTHON_SNAPSHOT_FILE), await makePythonSnapshot(python.dir));
    },
  };
}

// The program serves dist/ from tavelin://localhost/ under a strict CSP (no inline scripts, no
// eval, nothing fetched from elsewhere), so the build references every file by absolute path
// and bundles every asset (fonts, styles, highlighter grammars) it needs.
export default defineConfig({
  base: '/',
  plugins: [
    curriculumPlugin(fileURLToPath(new URL('./src/tutorials/curriculum', import.meta.url))),
    // Content shipped as data files, each folder checked at build time.
    ...CONTENT.map(contentPlugin),
    runtimeFiles(),
    excalidrawPlugin(),
    preloadSharedRootChunks(['src/shell/roots/OverlayRoot.tsx', 'src/shell/roots/DashboardRoot.tsx']),
  ],
  // Workers are files of the program, loaded as modules. The code runners' go to /runners/,
  // which the program serves with the runners' own content policy.
  worker: {
    format: 'es',
    rolldownOptions: {
      output: {
        entryFileNames: (chunk) => (chunk.facadeModuleId?.includes('/src/practice/runners/') ? 'runners/[name]-[hash].js' : 'assets/[name]-[hash].js'),
      },
    },
  },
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
        // Each window kind's own page, with only what that window shows first.
        overlay: fileURLToPath(new URL('./overlay.html', import.meta.url)),
        dashboard: fileURLToPath(new URL('./dashboard.html', import.meta.url)),
        selection: fileURLToPath(new URL('./selection.html', import.meta.url)),
        // The code runners' service page (served under /runners/, with the runners' policy).
        'runner-service': fileURLToPath(new URL('./runners/host.html', import.meta.url)),
        'markdown-standalone': fileURLToPath(new URL('./src/ui/markdown/standalone.tsx', import.meta.url)),
        'practice-standalone': fileURLToPath(new URL('./src/practice/standalone.tsx', import.meta.url)),
        'workbench-standalone': fileURLToPath(new URL('./src/practice/workbench/standalone.tsx', import.meta.url)),
        'design-standalone': fileURLToPath(new URL('./src/practice/design/standalone.tsx', import.meta.url)),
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

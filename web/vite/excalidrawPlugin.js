// What the drawing canvas needs beside its code.
// - Its fonts: the canvas loads them at run time from the address the page sets
//   (window.EXCALIDRAW_ASSET_PATH, given to the page as __EXCALIDRAW_ASSET_PATH__), so the build
//   copies them to /vendor/excalidraw/<version>/fonts/ and the development server serves them
//   from the package. The CJK face (Xiaolai, 13 MB in 209 files) stays out: those characters are
//   drawn in the system's fonts instead, and labels are read as text whatever their face.
// - Its interface texts: English only, as the rest of the program. The other 54 translations
//   (1.1 MB) build as empty tables, which the canvas fills from its English ones.
import { copyFileSync, createReadStream, existsSync, mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const PACKAGE = fileURLToPath(new URL('../node_modules/@excalidraw/excalidraw/', import.meta.url));
const FONTS = path.join(PACKAGE, 'dist', 'prod', 'fonts');
const TRANSLATION = /[\\/]@excalidraw[\\/]excalidraw[\\/]dist[\\/]prod[\\/]locales[\\/]([^\\/]+)\.js$/;
// The English table and the one listing how complete each translation is.
const KEPT_TRANSLATIONS = /^(en|percentages)-/;
export const LEFT_OUT_FONTS = ['Xiaolai'];

function fontFiles() {
  return readdirSync(FONTS)
    .filter((family) => !LEFT_OUT_FONTS.includes(family) && statSync(path.join(FONTS, family)).isDirectory())
    .flatMap((family) => readdirSync(path.join(FONTS, family)).map((file) => `${family}/${file}`))
    .sort();
}

/** @returns {import('vite').Plugin} */
export function excalidrawPlugin() {
  const { version } = JSON.parse(readFileSync(path.join(PACKAGE, 'package.json'), 'utf8'));
  const base = `/vendor/excalidraw/${version}/`;
  return {
    name: 'tavelin-excalidraw',
    config() {
      return { define: { __EXCALIDRAW_ASSET_PATH__: JSON.stringify(base) } };
    },
    load(id) {
      const match = TRANSLATION.exec(id.split('?')[0] ?? '');
      if (!match || KEPT_TRANSLATIONS.test(match[1] ?? '')) return null;
      return 'export default {};\n';
    },
    configureServer(server) {
      const files = new Set(fontFiles());
      server.middlewares.use((req, res, next) => {
        const url = decodeURIComponent((req.url ?? '').split('?')[0] ?? '');
        const name = url.startsWith(`${base}fonts/`) ? url.slice(base.length + 'fonts/'.length) : null;
        if (name === null || !files.has(name)) return next();
        res.setHeader('Content-Type', 'font/woff2');
        createReadStream(path.join(FONTS, name)).pipe(res);
      });
    },
    writeBundle(options) {
      const out = path.join(options.dir ?? fileURLToPath(new URL('../dist', import.meta.url)), base, 'fonts');
      for (const name of fontFiles()) {
        const target = path.join(out, name);
        mkdirSync(path.dirname(target), { recursive: true });
        copyFileSync(path.join(FONTS, name), target);
      }
      if (!existsSync(out)) throw new Error(`no canvas fonts were found in ${FONTS}`);
    },
  };
}

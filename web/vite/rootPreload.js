// The page every window loads names, beside its entry, the chunks that every routed window
// (the overlay and the dashboard) loads first, so they come while the entry picks the window's
// root instead of after it. What only one root needs still loads with that root.
/** @param {Iterable<import('rollup').OutputChunk>} chunks */
function closureOf(start, byName) {
  const seen = new Set();
  const walk = (c) => {
    if (!c || seen.has(c.fileName)) return;
    seen.add(c.fileName);
    for (const name of c.imports) walk(byName.get(name));
  };
  walk(start);
  return seen;
}

/**
 * @param {string[]} roots  source paths of the routed roots, relative to the web folder
 * @returns {import('vite').Plugin}
 */
export function preloadSharedRootChunks(roots) {
  return {
    name: 'tavelin-preload-shared-root-chunks',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, { bundle, chunk, path }) {
        // Only the windows' page: the code runners' service page loads nothing of theirs.
        if (!bundle || !chunk || path !== '/index.html') return [];
        const chunks = Object.values(bundle).filter((c) => c.type === 'chunk');
        const byName = new Map(chunks.map((c) => [c.fileName, c]));
        const closures = roots.map((root) => {
          // A root is a chunk of its own here, but its window's own page may hold it in its entry.
          const c = chunks.find((x) => x.moduleIds.some((id) => id.endsWith(`/${root}`)) && !x.isEntry) ?? chunks.find((x) => x.facadeModuleId?.endsWith(`/${root}`));
          if (!c) throw new Error(`no chunk is built for ${root}`);
          return closureOf(c, byName);
        });
        const entry = closureOf(chunk, byName);
        const shared = [...closures[0]].filter((f) => !entry.has(f) && closures.every((s) => s.has(f)));
        return shared.map((file) => ({
          tag: 'link',
          attrs: { rel: 'modulepreload', crossorigin: true, href: `/${file}` },
          injectTo: 'head',
        }));
      },
    },
  };
}

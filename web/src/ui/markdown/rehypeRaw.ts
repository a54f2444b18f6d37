// The renderer's HTML step parses every block's tree again as HTML (to turn the HTML written in
// an answer into elements, which the sanitiser then cleans). Most blocks hold no HTML, and for
// them that second parse only costs time (about a third of rendering a long answer in the web
// view): the step runs only on a tree that holds HTML.
type Transform = (tree: unknown, file: unknown) => unknown;
type Attacher = (this: unknown, ...options: unknown[]) => Transform | undefined | void;

export function hasRaw(node: unknown): boolean {
  const n = node as { type?: unknown; children?: unknown };
  if (n.type === 'raw') return true;
  return Array.isArray(n.children) && n.children.some(hasRaw);
}

// The HTML step `plugin`, run only on trees that hold HTML.
export function onlyWithRaw(plugin: Attacher): Attacher {
  return function attach(this: unknown, ...options: unknown[]) {
    const transform = plugin.apply(this, options);
    if (!transform) return undefined;
    // Two parameters: a third would make it a transform that waits to be called back.
    return (tree: unknown, file: unknown) => (hasRaw(tree) ? transform(tree, file) : undefined);
  };
}

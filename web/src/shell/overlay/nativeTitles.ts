// The overlay shows its own tooltips; the web view's native ones would pop up as separate
// windows over other programs. Every `title` attribute is moved aside to `data-original-title`,
// now and whenever one appears later.
export const TITLE_SUPPRESSION_DELAY_MS = 100;

function moveTitle(el: Element) {
  const title = el.getAttribute('title');
  if (title === null) return;
  el.setAttribute('data-original-title', title);
  el.removeAttribute('title');
}

export function suppressNativeTitles(doc: Document = document): () => void {
  let observer: MutationObserver | null = null;
  const timer = setTimeout(() => {
    doc.querySelectorAll('[title]').forEach(moveTitle);
    const root = doc.documentElement;
    root.setAttribute('data-titles-disabled', 'true');
    root.removeAttribute('data-titles-enabled');
    observer = new MutationObserver((records) => {
      for (const r of records) {
        if (r.type === 'attributes') moveTitle(r.target as Element);
        else
          r.addedNodes.forEach((n) => {
            if (!(n instanceof Element)) return;
            moveTitle(n);
            n.querySelectorAll('[title]').forEach(moveTitle);
          });
      }
    });
    observer.observe(doc.documentElement, { subtree: true, childList: true, attributes: true, attributeFilter: ['title'] });
  }, TITLE_SUPPRESSION_DELAY_MS);
  return () => {
    clearTimeout(timer);
    observer?.disconnect();
  };
}

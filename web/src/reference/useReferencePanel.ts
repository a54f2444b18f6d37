// The state of the reference panel: the listing of the documents, the one chosen and its text
// (a load that finishes after another choice is dropped), the search, how many blocks are drawn
// (more as the reader scrolls), the heading jumped to, and the pins of the chosen document.
import { useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { docOutline, parseDocBlocks, type DocBlock } from './docBlocks';
import { RENDER_STEP, countThrough, matchingBlocks, panelBody, pickSelection, type Listing, type Loaded } from './panelView';
import { pinIdentity, readLastReferenceDoc, toggleReferencePin, writeLastReferenceDoc, type ReferencePin } from './pins';
import { listReferenceDocs, loadReferenceDoc } from './referenceDocs';

export function useReferencePanel(pins: readonly ReferencePin[], onPinsChange: (pins: ReferencePin[]) => void) {
  const [listing, setListing] = useState<Listing>({ state: 'loading' });
  const [selected, setSelected] = useState<string | null>(null);
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [query, setQuery] = useState('');
  const [shownCount, setShownCount] = useState({ key: '', count: RENDER_STEP });
  const loadSeq = useRef(0);
  const listSeq = useRef(0);
  const body = useRef<HTMLDivElement>(null);
  const sentinel = useRef<HTMLLIElement>(null);
  const pendingHeading = useRef<string | null>(null);

  const select = (source: string | null) => {
    setSelected(source);
    writeLastReferenceDoc(source);
    const seq = ++loadSeq.current;
    if (source === null) {
      setLoaded(null);
      return;
    }
    loadReferenceDoc(source).then(
      (text) => seq === loadSeq.current && setLoaded({ source, text, failed: false }),
      (e: unknown) => {
        console.error('Failed to load reference doc:', e);
        if (seq === loadSeq.current) setLoaded({ source, text: '', failed: true });
      },
    );
  };

  const fetchListing = (keep: string | null) => {
    const seq = ++listSeq.current;
    listReferenceDocs().then(
      (docs) => {
        if (seq !== listSeq.current) return;
        setListing({ state: 'ready', docs });
        // Read again even when the selection stays: the file may have changed since.
        select(pickSelection(docs, keep, readLastReferenceDoc()));
      },
      (e: unknown) => {
        console.error('Failed to list reference docs:', e);
        if (seq === listSeq.current) setListing({ state: 'failed' });
      },
    );
  };
  const reload = () => {
    setListing({ state: 'loading' });
    fetchListing(selected);
  };

  useEffect(() => {
    fetchListing(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- listed once at mount; "Reload files" lists again
  }, []);

  const blocks = useMemo(() => (loaded && loaded.source === selected ? parseDocBlocks(loaded.text) : []), [loaded, selected]);
  const outline = useMemo(() => docOutline(blocks), [blocks]);
  // The box shows each keystroke at once; the list follows in a render that a next keystroke
  // may interrupt, so typing never waits for a long document's list.
  const shownQuery = useDeferredValue(query);
  const searching = shownQuery.trim() !== '';
  // Each block's text lower-cased once per document, the query's words once per keystroke.
  const lowered = useMemo(() => blocks.map((b) => b.text.toLowerCase()), [blocks]);
  const matching = useMemo(() => matchingBlocks(blocks, lowered, shownQuery), [blocks, lowered, shownQuery]);
  const pinned = useMemo(() => new Set(pins.map(pinIdentity)), [pins]);

  const renderKey = `${selected}\n${shownQuery}`;
  let count = shownCount.count;
  if (shownCount.key !== renderKey) {
    count = RENDER_STEP;
    setShownCount({ key: renderKey, count });
  }
  const shown = matching.slice(0, count);
  const more = matching.length > shown.length;

  useEffect(() => {
    const el = sentinel.current;
    if (!el || !more || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setShownCount((s) => ({ ...s, count: s.count + RENDER_STEP }));
      },
      { root: body.current, rootMargin: '200px' },
    );
    observer.observe(el);
    return () => observer.disconnect();
  }, [more, count]);

  // A heading jumped to is scrolled to once it is drawn.
  useEffect(() => {
    const id = pendingHeading.current;
    if (!id) return;
    const el = body.current?.querySelector<HTMLElement>(`[data-block-id="${id}"]`);
    if (!el) return;
    pendingHeading.current = null;
    el.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  });

  const jumpTo = (id: string) => {
    pendingHeading.current = id;
    const at = blocks.findIndex((b) => b.id === id);
    setQuery('');
    setShownCount({ key: `${selected}\n`, count: countThrough(at) });
  };

  const doc = listing.state === 'ready' ? listing.docs.find((d) => d.source === selected) : undefined;
  const isPinned = (b: DocBlock) => (doc ? pinned.has(pinIdentity({ source: doc.source, text: b.text })) : false);
  const togglePin = (b: DocBlock) => {
    if (!doc) return;
    onPinsChange(toggleReferencePin({ source: doc.source, docLabel: doc.label, text: b.text }));
  };

  const docs = listing.state === 'ready' ? listing.docs : [];
  const ready = docs.length > 0;
  return {
    docs,
    selected,
    select,
    reload,
    doc,
    query,
    setQuery,
    shownQuery,
    searching,
    outline,
    jumpTo,
    content: panelBody(listing, selected, loaded, blocks.length, matching.length),
    blocks,
    matching,
    shown,
    more,
    isPinned,
    togglePin,
    body,
    sentinel,
    // The footer counts the lines of the document on show.
    footer: ready && loaded !== null && loaded.source === selected && blocks.length > 0,
  };
}

// The reference column beside the overlay's transcript: one of the user's own documents, read
// as short blocks, searched, its headings to jump to, and single lines pinned above the
// transcript. Read-only.
import { BookOpen, FileText, Globe, Maximize2, Minimize2, Pin, PinOff, RefreshCw, Search, X } from 'lucide-react';
import { useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { Highlight, OverlayTooltip, Spinner } from '../ui';
import { docOutline, parseDocBlocks, queryTerms, type DocBlock } from './docBlocks';
import { pinIdentity, readLastReferenceDoc, toggleReferencePin, writeLastReferenceDoc, type ReferencePin } from './pins';
import { listReferenceDocs, loadReferenceDoc, type ReferenceDoc } from './referenceDocs';
import styles from './reference.module.css';

// Blocks are drawn this many at a time, more as the reader scrolls: a search keystroke in a
// long document redraws only what is in view.
export const RENDER_STEP = 40;
const INDENT_PX = 10;

export interface ReferencePanelProps {
  width?: number;
  wide: boolean;
  onToggleWide(): void;
  onClose(): void;
  pins: readonly ReferencePin[];
  onPinsChange(pins: ReferencePin[]): void;
}

type Listing = { state: 'loading' } | { state: 'failed' } | { state: 'ready'; docs: ReferenceDoc[] };
type Loaded = { source: string; text: string; failed: boolean };

export function pickSelection(docs: readonly ReferenceDoc[], current: string | null, last: string | null): string | null {
  const listed = (s: string | null) => s !== null && docs.some((d) => d.source === s);
  if (listed(current)) return current;
  if (listed(last)) return last;
  return docs[0]?.source ?? null;
}

// The overlay shows its own tooltips (native ones are suppressed there).
function IconButton({ label, onClick, children }: { label: string; onClick: () => void; children: React.ReactNode }) {
  return (
    <OverlayTooltip label={label} align="end">
      <button type="button" className={styles.iconButton} aria-label={label} onClick={onClick}>
        {children}
      </button>
    </OverlayTooltip>
  );
}

export function ReferencePanel({ width, wide, onToggleWide, onClose, pins, onPinsChange }: ReferencePanelProps) {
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
  const matching = useMemo(() => {
    const terms = queryTerms(shownQuery);
    return terms.length === 0 ? blocks : blocks.filter((_, i) => terms.every((t) => lowered[i]!.includes(t)));
  }, [blocks, lowered, shownQuery]);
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
    setShownCount({ key: `${selected}\n`, count: Math.max(RENDER_STEP, Math.ceil((at + 1) / RENDER_STEP) * RENDER_STEP) });
  };

  const doc = listing.state === 'ready' ? listing.docs.find((d) => d.source === selected) : undefined;
  const togglePin = (b: DocBlock) => {
    if (!doc) return;
    onPinsChange(toggleReferencePin({ source: doc.source, docLabel: doc.label, text: b.text }));
  };

  let content: React.ReactNode;
  if (listing.state === 'loading') {
    content = (
      <div className={styles.centered}>
        <Spinner /> Loading…
      </div>
    );
  } else if (listing.state === 'failed') {
    content = <p className={styles.message}>Couldn't load your files.</p>;
  } else if (listing.docs.length === 0) {
    content = (
      <div className={styles.message}>
        <strong>No files yet</strong>
        <p>Add your resume or notes in Settings → Files and they'll show up here to read while you record.</p>
      </div>
    );
  } else if (loaded?.failed && loaded.source === selected) {
    content = <p className={styles.message}>Couldn't open that file.</p>;
  } else if (!loaded || loaded.source !== selected) {
    content = (
      <div className={styles.centered}>
        <Spinner /> Loading…
      </div>
    );
  } else if (blocks.length === 0) {
    content = <p className={styles.message}>No readable text in this file.</p>;
  } else if (matching.length === 0) {
    content = <p className={styles.message}>Nothing matches “{shownQuery.trim()}”.</p>;
  } else {
    content = (
      <ul className={styles.blocks}>
        {shown.map((b) => {
          const isPinned = doc ? pinned.has(pinIdentity({ source: doc.source, text: b.text })) : false;
          return (
            <li
              key={b.id}
              data-block-id={b.id}
              className={`${styles.block} ${b.level > 0 ? styles[`h${b.level}`] : ''}`}
              style={{ paddingLeft: b.bullet ? b.depth * INDENT_PX + 4 : undefined }}
            >
              {b.bullet && <span className={styles.bullet}>•</span>}
              <span className={styles.blockText}>
                <Highlight text={b.text} query={shownQuery} />
              </span>
              <button
                type="button"
                className={styles.pin}
                aria-pressed={isPinned}
                aria-label={isPinned ? 'Unpin line' : 'Pin line'}
                title={isPinned ? 'Unpin, remove from the strip above the transcript' : 'Pin, keep this line above the transcript'}
                onClick={() => togglePin(b)}
              >
                {isPinned ? <PinOff size={12} aria-hidden="true" /> : <Pin size={12} aria-hidden="true" />}
              </button>
            </li>
          );
        })}
        {more && <li ref={sentinel} className={styles.sentinel} aria-hidden="true" />}
      </ul>
    );
  }

  const ready = listing.state === 'ready' && listing.docs.length > 0;
  return (
    <div className={styles.panel} style={width ? { width } : undefined} data-testid="reference-panel" data-wide={wide ? '' : undefined} data-shown-query={shownQuery}>
      <header className={styles.header}>
        <span className={styles.title}>
          <BookOpen size={13} aria-hidden="true" /> Reference
        </span>
        <span className={styles.tools}>
          <IconButton label="Reload files" onClick={reload}>
            <RefreshCw size={12} aria-hidden="true" />
          </IconButton>
          <IconButton label={wide ? 'Shrink reference' : 'Expand reference'} onClick={onToggleWide}>
            {wide ? <Minimize2 size={12} aria-hidden="true" /> : <Maximize2 size={12} aria-hidden="true" />}
          </IconButton>
          <IconButton label="Close reference" onClick={onClose}>
            <X size={12} aria-hidden="true" />
          </IconButton>
        </span>
      </header>
      {ready && (
        <div className={styles.controls}>
          <label className={styles.chooser}>
            {doc?.origin === 'research' ? <Globe size={13} aria-hidden="true" /> : <FileText size={13} aria-hidden="true" />}
            <select aria-label="Choose a file" title="Choose a file" value={selected ?? ''} onChange={(e) => select(e.target.value)}>
              {listing.docs.map((d) => (
                <option key={d.source} value={d.source}>
                  {d.origin === 'research' ? '🌐 ' : '📄 '}
                  {d.label}
                </option>
              ))}
            </select>
          </label>
          <label className={styles.search}>
            <Search size={13} aria-hidden="true" />
            <input value={query} placeholder="Find in file…" aria-label="Find in file…" onChange={(e) => setQuery(e.target.value)} />
            {query !== '' && (
              <button type="button" aria-label="Clear search" title="Clear search" onClick={() => setQuery('')}>
                <X size={12} aria-hidden="true" />
              </button>
            )}
          </label>
          {outline.length > 1 && !searching && (
            <div className={styles.outline} role="group" aria-label="Headings">
              {outline.map((h) => (
                <button key={h.id} type="button" data-level={h.level} onClick={() => jumpTo(h.id)}>
                  {h.text}
                </button>
              ))}
            </div>
          )}
        </div>
      )}
      <div className={styles.body} ref={body}>
        {content}
      </div>
      {ready && loaded && loaded.source === selected && blocks.length > 0 && (
        <footer className={styles.footer}>{searching ? `${matching.length} of ${blocks.length} lines` : `${blocks.length} lines · read-only`}</footer>
      )}
    </div>
  );
}

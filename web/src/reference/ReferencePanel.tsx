// The reference column beside the overlay's transcript: one of the user's own documents, read
// as short blocks, searched, its headings to jump to, and single lines pinned above the
// transcript. Read-only.
import { BookOpen, FileText, Globe, Maximize2, Minimize2, Pin, PinOff, RefreshCw, Search, X } from 'lucide-react';
import { Highlight, OverlayTooltip, Spinner } from '../ui';
import type { DocBlock } from './docBlocks';
import { footerText } from './panelView';
import type { ReferencePin } from './pins';
import styles from './reference.module.css';
import { useReferencePanel } from './useReferencePanel';

const INDENT_PX = 10;

export interface ReferencePanelProps {
  width?: number;
  wide: boolean;
  onToggleWide(): void;
  onClose(): void;
  pins: readonly ReferencePin[];
  onPinsChange(pins: ReferencePin[]): void;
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

function Loading() {
  return (
    <div className={styles.centered}>
      <Spinner /> Loading…
    </div>
  );
}

function BlockRow({ block: b, query, pinned, onTogglePin }: { block: DocBlock; query: string; pinned: boolean; onTogglePin: () => void }) {
  return (
    <li
      data-block-id={b.id}
      className={`${styles.block} ${b.level > 0 ? styles[`h${b.level}`] : ''}`}
      style={{ paddingLeft: b.bullet ? b.depth * INDENT_PX + 4 : undefined }}
    >
      {b.bullet && <span className={styles.bullet}>•</span>}
      <span className={styles.blockText}>
        <Highlight text={b.text} query={query} />
      </span>
      <button
        type="button"
        className={styles.pin}
        aria-pressed={pinned}
        aria-label={pinned ? 'Unpin line' : 'Pin line'}
        title={pinned ? 'Unpin, remove from the strip above the transcript' : 'Pin, keep this line above the transcript'}
        onClick={onTogglePin}
      >
        {pinned ? <PinOff size={12} aria-hidden="true" /> : <Pin size={12} aria-hidden="true" />}
      </button>
    </li>
  );
}

export function ReferencePanel({ width, wide, onToggleWide, onClose, pins, onPinsChange }: ReferencePanelProps) {
  const { docs, doc, selected, select, reload, query, setQuery, shownQuery, searching, outline, jumpTo, body, sentinel, ...list } = useReferencePanel(pins, onPinsChange);

  let content: React.ReactNode;
  switch (list.content) {
    case 'listing':
    case 'opening':
      content = <Loading />;
      break;
    case 'listFailed':
      content = <p className={styles.message}>Couldn't load your files.</p>;
      break;
    case 'noDocs':
      content = (
        <div className={styles.message}>
          <strong>No files yet</strong>
          <p>Add your resume or notes in Settings → Files and they'll show up here to read while you record.</p>
        </div>
      );
      break;
    case 'openFailed':
      content = <p className={styles.message}>Couldn't open that file.</p>;
      break;
    case 'noText':
      content = <p className={styles.message}>No readable text in this file.</p>;
      break;
    case 'noMatch':
      content = <p className={styles.message}>Nothing matches “{shownQuery.trim()}”.</p>;
      break;
    case 'blocks':
      content = (
        <ul className={styles.blocks}>
          {list.shown.map((b) => (
            <BlockRow key={b.id} block={b} query={shownQuery} pinned={list.isPinned(b)} onTogglePin={() => list.togglePin(b)} />
          ))}
          {list.more && <li ref={sentinel} className={styles.sentinel} aria-hidden="true" />}
        </ul>
      );
  }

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
      {docs.length > 0 && (
        <div className={styles.controls}>
          <label className={styles.chooser}>
            {doc?.origin === 'research' ? <Globe size={13} aria-hidden="true" /> : <FileText size={13} aria-hidden="true" />}
            <select aria-label="Choose a file" title="Choose a file" value={selected ?? ''} onChange={(e) => select(e.target.value)}>
              {docs.map((d) => (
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
      {list.footer && <footer className={styles.footer}>{footerText(searching, list.matching.length, list.blocks.length)}</footer>}
    </div>
  );
}

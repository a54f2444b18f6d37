// What the reference panel shows, read from its state: the document it opens, the blocks that
// match a search, how many of them are drawn, what stands in the panel's body and its footer.
import { queryTerms, type DocBlock } from './docBlocks';
import type { ReferenceDoc } from './referenceDocs';

// Blocks are drawn this many at a time, more as the reader scrolls: a search keystroke in a
// long document redraws only what is in view.
export const RENDER_STEP = 40;

export type Listing = { state: 'loading' } | { state: 'failed' } | { state: 'ready'; docs: ReferenceDoc[] };
export type Loaded = { source: string; text: string; failed: boolean };

export function pickSelection(docs: readonly ReferenceDoc[], current: string | null, last: string | null): string | null {
  const listed = (s: string | null) => s !== null && docs.some((d) => d.source === s);
  if (listed(current)) return current;
  if (listed(last)) return last;
  return docs[0]?.source ?? null;
}

// The blocks holding every word of the query; `lowered` is each block's text lower-cased.
export function matchingBlocks(blocks: readonly DocBlock[], lowered: readonly string[], query: string): readonly DocBlock[] {
  const terms = queryTerms(query);
  return terms.length === 0 ? blocks : blocks.filter((_, i) => terms.every((t) => lowered[i]!.includes(t)));
}

// How many blocks to draw so that the one at `at` is among them (whole steps).
export function countThrough(at: number): number {
  return Math.max(RENDER_STEP, Math.ceil((at + 1) / RENDER_STEP) * RENDER_STEP);
}

export type PanelBody = 'listing' | 'listFailed' | 'noDocs' | 'openFailed' | 'opening' | 'noText' | 'noMatch' | 'blocks';

// What stands in the panel's body: the listing's state first, then the chosen document's.
export function panelBody(listing: Listing, selected: string | null, loaded: Loaded | null, blocks: number, matching: number): PanelBody {
  if (listing.state === 'loading') return 'listing';
  if (listing.state === 'failed') return 'listFailed';
  if (listing.docs.length === 0) return 'noDocs';
  if (loaded?.failed && loaded.source === selected) return 'openFailed';
  if (!loaded || loaded.source !== selected) return 'opening';
  if (blocks === 0) return 'noText';
  if (matching === 0) return 'noMatch';
  return 'blocks';
}

export function footerText(searching: boolean, matching: number, blocks: number): string {
  return searching ? `${matching} of ${blocks} lines` : `${blocks} lines · read-only`;
}

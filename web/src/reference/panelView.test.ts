// What the reference panel shows: the body for each state of the listing and of the chosen
// document, the blocks a search keeps, and how far the drawn blocks reach for a heading.
import { describe, expect, it } from 'vitest';
import { parseDocBlocks } from './docBlocks';
import { RENDER_STEP, countThrough, matchingBlocks, panelBody, type Listing, type Loaded } from './panelView';

describe("the panel's body", () => {
  const docs: Listing = { state: 'ready', docs: [{ source: 'a', label: 'a', origin: 'upload', chunks: 1, createdAt: 0 }] };
  const a: Loaded = { source: 'a', text: 'x', failed: false };
  it.each<[string, Listing, string | null, Loaded | null, number, number, string]>([
    ['listing, even with a document loaded', { state: 'loading' }, 'a', a, 3, 3, 'listing'],
    ['the listing failed', { state: 'failed' }, 'a', a, 3, 3, 'listFailed'],
    ['no documents', { state: 'ready', docs: [] }, null, null, 0, 0, 'noDocs'],
    ['the chosen document failed to load', docs, 'a', { source: 'a', text: '', failed: true }, 0, 0, 'openFailed'],
    ['another document failed to load', docs, 'a', { source: 'b', text: '', failed: true }, 0, 0, 'opening'],
    ['nothing loaded yet', docs, 'a', null, 0, 0, 'opening'],
    ['the text of another document', docs, 'a', { source: 'b', text: 'x', failed: false }, 3, 3, 'opening'],
    ['no blocks in the text', docs, 'a', a, 0, 0, 'noText'],
    ['no block matches', docs, 'a', a, 3, 0, 'noMatch'],
    ['blocks that match', docs, 'a', a, 3, 1, 'blocks'],
  ])('%s', (_, listing, selected, loaded, blocks, matching, expected) => {
    expect(panelBody(listing, selected, loaded, blocks, matching)).toBe(expected);
  });
});

describe('the blocks a search keeps', () => {
  const blocks = parseDocBlocks('# Jane\n\nLed the API gateway rewrite.\n\n- Go\n- api design');
  const lowered = blocks.map((b) => b.text.toLowerCase());
  it.each([
    ['', ['Jane', 'Led the API gateway rewrite.', 'Go', 'api design']],
    ['   ', ['Jane', 'Led the API gateway rewrite.', 'Go', 'api design']],
    ['API', ['Led the API gateway rewrite.', 'api design']],
    // Every word, in any order, anywhere in the block.
    ['design api', ['api design']],
    ['api kotlin', []],
  ])('%j', (query, expected) => {
    expect(matchingBlocks(blocks, lowered, query).map((b) => b.text)).toEqual(expected);
  });
});

describe('the blocks drawn for a heading jumped to', () => {
  it.each([
    [-1, RENDER_STEP],
    [0, RENDER_STEP],
    [RENDER_STEP - 1, RENDER_STEP],
    [RENDER_STEP, 2 * RENDER_STEP],
    [2 * RENDER_STEP + 5, 3 * RENDER_STEP],
  ])('block %i: %i drawn', (at, expected) => {
    expect(countThrough(at)).toBe(expected);
  });
});

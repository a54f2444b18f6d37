// A document read as blocks, the search over them, and the stored pins.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mirrorSyncedSettings } from '../data/testing/syncedSettings';
import { blockMatches, docOutline, parseDocBlocks, stripInline } from './docBlocks';
import { addReferencePin, clearReferencePins, readLastReferenceDoc, readReferencePins, removeReferencePin, toggleReferencePin, writeLastReferenceDoc } from './pins';
import { pickSelection } from './panelView';

describe('a document as blocks', () => {
  it('reads headings, paragraphs, list items, code lines and rules', () => {
    const text = [
      '# Jane **Doe**',
      'Senior engineer at',
      '*Acme*, building [billing](https://x.io).',
      '',
      '#### Skills',
      '- TypeScript',
      '  * Node',
      '      1. deep item',
      '---',
      '* * *',
      '```ts',
      '  const a = 1;',
      '',
      '  # not a heading',
      '```',
      '##   ',
      'After ~~old~~ `code` ![logo](x.png) done',
    ].join('\r\n');
    const blocks = parseDocBlocks(text);
    expect(blocks.map(({ id, text, level, bullet, depth, sectionId }) => [id, text, level, bullet, depth, sectionId])).toEqual([
      ['b0', 'Jane Doe', 1, false, 0, null],
      ['b1', 'Senior engineer at Acme, building billing.', 0, false, 0, 'b0'],
      ['b2', 'Skills', 3, false, 0, 'b0'],
      ['b3', 'TypeScript', 0, true, 0, 'b2'],
      ['b4', 'Node', 0, true, 1, 'b2'],
      ['b5', 'deep item', 0, true, 2, 'b2'],
      ['b6', 'const a = 1;', 0, false, 0, 'b2'],
      ['b7', '# not a heading', 0, false, 0, 'b2'],
      ['b8', 'After old code logo done', 0, false, 0, 'b2'],
    ]);
    expect(docOutline(blocks)).toEqual([
      { id: 'b0', text: 'Jane Doe', level: 1 },
      { id: 'b2', text: 'Skills', level: 3 },
    ]);
  });

  it.each([
    ['**bold** and __strong__', 'bold and strong'],
    ['*it* and _em_', 'it and em'],
    ['[a link](http://x) ![alt text](y.png)', 'a link alt text'],
    ['  many\t spaces  ', 'many spaces'],
  ])('strips %j', (raw, plain) => {
    expect(stripInline(raw)).toBe(plain);
  });

  it.each([
    ['', true],
    ['   ', true],
    ['a api', true],
    ['API', true],
    ['api gateway', true],
    ['api rest', false],
    ['x', true],
  ])('query %j matches "The API gateway" block: %s', (query, expected) => {
    expect(blockMatches({ text: 'The API gateway' }, query)).toBe(expected);
    expect(blockMatches({ text: 'Nothing here' }, 'a api')).toBe(false);
  });
});

describe('pins', () => {
  const settings = mirrorSyncedSettings();
  beforeEach(() => {
    localStorage.clear();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());

  const pin = (text: string, source = 'file:/cv.pdf') => ({ source, docLabel: 'cv.pdf', text });

  it('keeps one pin for a line pinned twice and drops the oldest for a seventh', async () => {
    let t = 100;
    const now = () => ++t;
    addReferencePin(pin('Led billing'), now);
    expect(addReferencePin(pin('  Led billing '), now)).toHaveLength(1);
    expect(addReferencePin(pin('Led billing', 'research:acme'), now)).toHaveLength(2);
    for (let i = 1; i <= 5; i++) addReferencePin(pin(`line ${i}`), now);
    const pins = readReferencePins();
    expect(pins).toHaveLength(6);
    expect(pins.map((p) => p.text)).toEqual(['Led billing', 'line 1', 'line 2', 'line 3', 'line 4', 'line 5']);
    expect(pins[0]!.source).toBe('research:acme');
    expect(addReferencePin(pin('   '), now)).toHaveLength(6);
    await settings.settled();
    expect(JSON.parse((await settings.mirrored('reference_pins_v1')) ?? 'null')).toEqual(pins);
  });

  it('toggles, removes and clears', () => {
    toggleReferencePin(pin('One'));
    toggleReferencePin(pin('Two'));
    expect(toggleReferencePin(pin('One')).map((p) => p.text)).toEqual(['Two']);
    expect(removeReferencePin('file:/cv.pdf', ' Two ')).toEqual([]);
    addReferencePin(pin('Three'));
    expect(clearReferencePins()).toEqual([]);
    expect(readReferencePins()).toEqual([]);
  });

  it.each([
    ['not JSON', '{'],
    ['an object', '{"a":1}'],
  ])('reads %s as no pins', (_name, value) => {
    localStorage.setItem('reference_pins_v1', value);
    expect(readReferencePins()).toEqual([]);
  });

  it('skips entries without a text source or a text', () => {
    localStorage.setItem('reference_pins_v1', JSON.stringify([{ source: 1, text: 'x' }, { source: 's', text: '  ' }, { source: 's', text: ' ok ', pinnedAt: 3 }, null]));
    expect(readReferencePins()).toEqual([{ source: 's', docLabel: 's', text: 'ok', pinnedAt: 3 }]);
  });

  it('remembers the last document, and forgets it', () => {
    writeLastReferenceDoc('file:/a.txt');
    expect(readLastReferenceDoc()).toBe('file:/a.txt');
    writeLastReferenceDoc(null);
    expect(readLastReferenceDoc()).toBeNull();
  });
});

describe('the selected document', () => {
  const docs = ['a', 'b', 'c'].map((source) => ({ source, label: source, origin: 'upload' as const, chunks: 1, createdAt: 0 }));
  it.each([
    ['b', 'c', 'b'],
    ['gone', 'c', 'c'],
    [null, 'gone', 'a'],
  ])('current %s, last %s: %s', (current, last, expected) => {
    expect(pickSelection(docs, current, last)).toBe(expected);
  });
  it('is none without documents', () => {
    expect(pickSelection([], 'a', 'a')).toBeNull();
  });
});

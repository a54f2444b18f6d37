// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { buildSearchQuery, mapResults, normalizeDomains, readmeCandidates } from './web';

describe('search queries', () => {
  it('appends up to eight excluded web addresses and cuts the query to 400 characters', () => {
    const urls = [' https://a.example/1 ', 'ftp://nope', 'mailto:x@y.z', ...Array.from({ length: 9 }, (_, i) => `http://b.example/${i}`)];
    const q = buildSearchQuery('  acme interview ', urls);
    expect(q).toBe('acme interview -"https://a.example/1"' + Array.from({ length: 7 }, (_, i) => ` -"http://b.example/${i}"`).join(''));
    expect(buildSearchQuery('x'.repeat(390), ['https://long.example/path'])).toHaveLength(400);
  });

  it('normalises excluded domains: trimmed, lower case, no "www.", once each, at most 20', () => {
    expect(normalizeDomains([' WWW.Example.com ', 'example.com', '', 'other.org'])).toEqual(['example.com', 'other.org']);
    expect(normalizeDomains(Array.from({ length: 30 }, (_, i) => `d${i}.com`))).toHaveLength(20);
  });
});

describe('search results', () => {
  const item = { title: 'T', url: 'https://u.example', description: 'D', markdown: 'M' };
  it.each([
    ['data.web', { data: { web: [item] } }],
    ['web', { web: [item] }],
    ['data', { data: [item] }],
    ['results', { results: [item] }],
  ])('are found under %s', (_where, reply) => {
    expect(mapResults(reply, 4)).toEqual([item]);
  });

  it('take the other field names, fall back to the address as title and drop entries without one', () => {
    const reply = {
      results: [
        { link: 'https://a.example', snippet: 'S', content: 'C' },
        { title: 'no address', description: 'x' },
        { title: '', url: 'https://b.example' },
        'not an entry',
      ],
    };
    expect(mapResults(reply, 10)).toEqual([
      { title: 'https://a.example', url: 'https://a.example', description: 'S', markdown: 'C' },
      { title: 'https://b.example', url: 'https://b.example', description: '', markdown: '' },
    ]);
    expect(mapResults(reply, 1)).toHaveLength(1);
    expect(mapResults({ data: { web: 'no list' } }, 4)).toEqual([]);
    expect(mapResults(null, 4)).toEqual([]);
  });
});

describe('README candidates', () => {
  it.each([
    ['https://github.com/acme/tool', ['/acme/tool/HEAD/README.md', '/acme/tool/main/README.md', '/acme/tool/master/README.md']],
    ['https://github.com/acme/tool/', ['/acme/tool/HEAD/README.md', '/acme/tool/main/README.md', '/acme/tool/master/README.md']],
    ['https://www.github.com/acme/tool/tree/dev/src', ['/acme/tool/HEAD/README.md', '/acme/tool/main/README.md', '/acme/tool/master/README.md']],
    ['https://github.com/acme/tool/blob/v2/docs/Guide.MD', ['/acme/tool/v2/docs/Guide.MD']],
    ['https://github.com/acme/tool/blob/main/src/index.ts', ['/acme/tool/HEAD/README.md', '/acme/tool/main/README.md', '/acme/tool/master/README.md']],
    ['https://github.com/acme/tool/issues/3', []],
    ['https://github.com/acme', []],
    ['https://notgithub.com/acme/tool', []],
    ['https://gitlab.com/acme/tool', []],
    ['not a url', []],
  ])('%s', (url, expected) => {
    expect(readmeCandidates(url)).toEqual(expected);
  });
});

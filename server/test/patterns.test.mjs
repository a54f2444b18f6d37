// The like/ilike and match/imatch filters: what they match (a differential check of the LIKE
// matcher against a regular expression on small cases, and PostgreSQL's reading of regular
// expressions), what they refuse, and that no pattern holds the server.
import assert from 'node:assert/strict';
import { performance } from 'node:perf_hooks';
import { after, before, describe, test } from 'node:test';
import { likePattern } from '../src/pglike.js';
import { quiet, startServer } from './helpers.mjs';

let s;
let unquiet;

const COMPANIES = [
  { id: 'c1', slug: 'a24', name: `${'a'.repeat(24)}!` },
  { id: 'c2', slug: 'a60', name: 'a'.repeat(60) },
  { id: 'c3', slug: 'words', name: 'an ordinary sentence with very many words in it!' },
  { id: 'c4', slug: 'lines', name: 'first line\nSecond Line' },
  { id: 'c5', slug: 'uni', name: 'Straße ΣΊΣΥΦΟΣ 𝒳-ray' },
];

before(async () => {
  unquiet = quiet();
  s = await startServer();
  await s.control('POST', '/rows', { table: 'companies', rows: COMPANIES });
});
after(async () => {
  await s.close();
  unquiet();
});

// The filter as written, but for `+`, which a query string reads as a space.
async function ids(filter) {
  const r = await s.req('GET', `/rest/v1/companies?select=id&order=id&${filter.replaceAll('+', '%2B')}`);
  const body = await r.json();
  assert.equal(r.status, 200, `${filter}: ${JSON.stringify(body)}`);
  return body.map((row) => row.id);
}

// What the patterns meant when a regular expression matched them: the oracle of the check below.
function likeOracle(pattern, caseInsensitive) {
  let out = '';
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i];
    const literal = c === '\\' && i + 1 < pattern.length ? pattern[++i] : c === '*' || c === '%' || c === '_' ? null : c;
    if (literal !== null) out += literal.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
    else out += c === '_' ? '.' : '.*';
  }
  return new RegExp(`^${out}$`, caseInsensitive ? 'isu' : 'su');
}

describe('like and ilike', () => {
  test('match as the wildcard pattern says, for every small pattern and value', () => {
    // Patterns and values over a small alphabet, so that runs, escapes and one-character
    // wildcards meet in every arrangement; deterministic, so a failure repeats.
    let seed = 7;
    const next = (n) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const pick = (chars, length) => Array.from({ length }, () => chars[next(chars.length)]).join('');
    for (let round = 0; round < 4000; round++) {
      const pattern = pick(['a', 'b', 'A', '%', '*', '_', '\\', '\\%', '\\_'], next(7));
      const value = pick(['a', 'b', 'A', '%', '_', '\\'], next(9));
      for (const ci of [false, true]) {
        assert.equal(
          likePattern(pattern, ci).test(value),
          likeOracle(pattern, ci).test(value),
          `${JSON.stringify(pattern)} ${ci ? 'ilike' : 'like'} ${JSON.stringify(value)}`,
        );
      }
    }
  });

  test('long segments, case folding and characters beyond the basic plane', () => {
    const long = 'x'.repeat(31) + 'y_' + 'z'.repeat(40);
    const cases = [
      // A segment longer than one 32-bit word of the search, with a wildcard inside it.
      [`%${long}%`, false, `ab${'x'.repeat(31)}yQ${'z'.repeat(40)}cd`, true],
      [`%${long}%`, false, `ab${'x'.repeat(31)}y${'z'.repeat(40)}cd`, false],
      [`%${'x'.repeat(33)}%${'x'.repeat(33)}`, false, 'x'.repeat(65), false],
      [`%${'x'.repeat(33)}%${'x'.repeat(33)}`, false, 'x'.repeat(66), true],
      ['%STRASSE%', true, 'Straße', false],
      ['%straße%', true, 'STRAßE', true],
      ['%σίσυφος%', true, 'ΣΊΣΥΦΟΣ', true],
      ['%_-ray', false, '𝒳-ray', true],
      ['__-ray', false, '𝒳-ray', false],
      ['%\\', false, 'ends in \\', true],
      ['', false, '', true],
      ['', false, 'a', false],
    ];
    for (const [pattern, ci, value, want] of cases) assert.equal(likePattern(pattern, ci).test(value), want, `${pattern} ${value}`);
  });

  test('over the REST interface, with a pattern length bound', async () => {
    assert.deepEqual(await ids('name=ilike.*SENTENCE*'), ['c3']);
    assert.deepEqual(await ids('name=like.*SENTENCE*'), []);
    assert.deepEqual(await ids('name=like(any).{*line*,*words*}'), ['c3', 'c4']);
    assert.deepEqual(await ids(`name=ilike.${encodeURIComponent('*σίσυφος*')}`), ['c5']);
    const r = await s.req('GET', `/rest/v1/companies?name=like(any).{x,${'%'.repeat(1001)}}`);
    assert.equal(r.status, 400);
    assert.deepEqual(await r.json(), { code: '54000', details: null, hint: null, message: 'like pattern too long: at most 1000 characters, this one has 1001' });
    assert.deepEqual(await ids(`name=like.${'%'.repeat(1000)}`), ['c1', 'c2', 'c3', 'c4', 'c5']);
  });
});

describe('match and imatch', () => {
  test('read regular expressions as PostgreSQL does', async () => {
    const cases = [
      ['name=match.sentence', ['c3']],
      ['name=match.^a+$', ['c2']],
      ['name=imatch.^FIRST', ['c4']],
      // `.` takes a line feed; `^` and `$` are the value's ends, not a line's.
      ['name=match.line.Second', ['c4']],
      ['name=match.^Second', []],
      ['name=match.line$', []],
      ['name=match.[[:upper:]][[:lower:]]+ Line', ['c4']],
      ['name=imatch.σίσυφος', ['c5']],
      ['name=match.(?<=Stra)ße', ['c5']],
      ['name=match.(?<!first )[lL]ine', ['c4']],
      ['name=match.(?<!first )line', []],
      ['name=not.imatch.(^|[^a-z])a', ['c4', 'c5']],
    ];
    for (const [filter, want] of cases) assert.deepEqual(await ids(filter), want, filter);
  });

  test('what the engine cannot run is a 400 with the reason, never a crash', async () => {
    const hint = 'backreferences and lookahead are not supported; patterns are matched in linear time';
    const cases = [
      ['(a)\\1', 'invalid regular expression: invalid escape sequence: `\\1`', hint],
      ['a(?=b)', 'invalid regular expression: invalid or unsupported Perl syntax: `(?=`', hint],
      ['(unclosed', 'invalid regular expression: missing closing ): `(unclosed`', null],
      ['a{1001}', 'invalid regular expression: invalid repeat count: `{1001}`', null],
      // Short, but thousands of states for every character of every value.
      ['.{0,999}.{0,999}.{0,999}x', 'invalid regular expression: regular expression is too complex', null],
    ];
    for (const [pattern, message, wantHint] of cases) {
      for (const op of ['match', 'imatch']) {
        const r = await s.req('GET', `/rest/v1/companies?name=${op}.${encodeURIComponent(pattern)}`);
        assert.equal(r.status, 400, pattern);
        assert.deepEqual(await r.json(), { code: '2201B', details: null, hint: wantHint, message }, pattern);
      }
    }
    const long = await s.req('GET', `/rest/v1/companies?name=match.${'a'.repeat(1001)}`);
    assert.equal(long.status, 400);
    assert.equal((await long.json()).message, 'match pattern too long: at most 1000 characters, this one has 1001');
    assert.equal((await s.req('GET', '/health')).status, 200);
  });
});

describe('no pattern holds the server', () => {
  // Patterns that make a backtracking engine try exponentially many ways on these rows (each
  // took from a fraction of a second to minutes that way), and the rows they match.
  const HOSTILE = [
    ['name=match.^(a|a?)+$', ['c2']],
    ['name=imatch.^(\\w+\\s?)*$', ['c2', 'c4']],
    ['name=match.(a|aa|aaa|a?)*(a|aa)*(aaa|aa?)*[^a]+x', []],
    ['name=like.*a*a*a*a*a*b', []],
    ['name=like.*a*a*a*a*a*a*b', []],
    ['name=ilike.*a*a*a*a*a*a*a*b', []],
    ['name=like.*a*a*a*a*a*a*a*a*a*a*a*b', []],
    ['or=(name.like.*a_a_a_a_a_a_a_a_a_a_a_a_a*_b,name.ilike.*a*a*a*a*a*a*a*a*a*a*a*!)', ['c1']],
  ];

  test('each answers within 50 ms, and /health meanwhile within 100 ms', async () => {
    await ids('name=match.warm-up');
    for (const [filter, want] of HOSTILE) {
      // The best of three tries, so that one slow moment of a busy machine is not taken for
      // a pattern that holds the thread (which takes every try seconds or longer).
      let best = Infinity;
      let bestHealth = Infinity;
      for (let attempt = 0; attempt < 3 && (best >= 50 || bestHealth >= 100); attempt++) {
        const start = performance.now();
        const query = ids(filter).then((got) => {
          assert.deepEqual(got, want, filter);
          return performance.now() - start;
        });
        const healthStart = performance.now();
        const health = s.req('GET', '/health').then(async (r) => {
          assert.equal(r.status, 200);
          await r.text();
          return performance.now() - healthStart;
        });
        const [took, healthTook] = await Promise.all([query, health]);
        best = Math.min(best, took);
        bestHealth = Math.min(bestHealth, healthTook);
      }
      assert.ok(best < 50, `${filter} took ${best.toFixed(1)} ms`);
      assert.ok(bestHealth < 100, `/health waited ${bestHealth.toFixed(1)} ms during ${filter}`);
    }
  });
});

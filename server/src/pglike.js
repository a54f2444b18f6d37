// LIKE patterns as the REST interface takes them: `*` or `%` match any run of characters, `_`
// one character, a backslash escapes the next one. The whole value must match.
//
// The pattern is cut at its `%` runs into segments (literal characters and `_`). The first and
// the last segment are anchored to the value's ends, the ones between are found left to right,
// each at its leftmost place after the one before: for `%`-separated segments the leftmost place
// is always the right choice, so nothing is ever tried twice. A segment is searched with a bit
// vector of its positions (shift-and), so a value is read once per segment at most, whatever
// the pattern: no input makes the matcher backtrack.

export const MAX_PATTERN_LENGTH = 1000;

// A pattern the server will not run; `code` and `message` are what the REST answer carries.
export class PatternError extends Error {
  constructor(code, message, hint = null) {
    super(message);
    this.code = code;
    this.hint = hint;
  }
}

export function checkPatternLength(pattern, kind) {
  if (pattern.length > MAX_PATTERN_LENGTH) {
    throw new PatternError('54000', `${kind} pattern too long: at most ${MAX_PATTERN_LENGTH} characters, this one has ${pattern.length}`);
  }
}

// Case folding of one code point, as a case-insensitive regular expression compares them:
// the lower case of the upper case where both are single code points (so that "ſ" meets "s"
// and "K" the Kelvin sign), else the code point itself.
const folded = new Map();
function fold(c) {
  if (c < 128) return c >= 65 && c <= 90 ? c + 32 : c;
  let f = folded.get(c);
  if (f === undefined) {
    const s = String.fromCodePoint(c);
    const upper = s.toUpperCase();
    const base = [...upper].length === 1 ? upper : s;
    const lower = base.toLowerCase();
    f = [...lower].length === 1 ? lower.codePointAt(0) : c;
    if (folded.size < 20_000) folded.set(c, f);
  }
  return f;
}

const ANY = -1;

// The value as code points (folded when the match ignores case).
function codePoints(text, caseInsensitive) {
  const out = new Int32Array(text.length);
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    let c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const low = text.charCodeAt(i + 1);
      if (low >= 0xdc00 && low <= 0xdfff) {
        c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
        i++;
      }
    }
    out[n++] = caseInsensitive ? fold(c) : c;
  }
  return out.subarray(0, n);
}

// Does `seg` (code points and ANY) stand at `at` in `codes`?
function matchesAt(codes, at, seg) {
  for (let k = 0; k < seg.length; k++) {
    if (seg[k] !== ANY && codes[at + k] !== seg[k]) return false;
  }
  return true;
}

// A segment between two `%`: the bit masks of the shift-and search, one bit per position.
class Searcher {
  constructor(seg) {
    this.length = seg.length;
    this.words = Math.ceil(seg.length / 32);
    this.other = new Uint32Array(this.words); // positions any character fits (`_`)
    for (let k = 0; k < seg.length; k++) if (seg[k] === ANY) this.other[k >>> 5] |= 1 << (k & 31);
    this.masks = new Map();
    for (let k = 0; k < seg.length; k++) {
      if (seg[k] === ANY) continue;
      let m = this.masks.get(seg[k]);
      if (!m) {
        m = Uint32Array.from(this.other);
        this.masks.set(seg[k], m);
      }
      m[k >>> 5] |= 1 << (k & 31);
    }
    this.state = new Uint32Array(this.words);
    this.last = this.words - 1;
    this.lastBit = 1 << ((seg.length - 1) & 31);
  }

  // The leftmost place from `from` where the segment fits wholly before `to`, or -1.
  find(codes, from, to) {
    const d = this.state;
    d.fill(0);
    const words = this.words;
    for (let i = from; i < to; i++) {
      const m = this.masks.get(codes[i]) ?? this.other;
      let carry = 1;
      for (let w = 0; w < words; w++) {
        const v = d[w];
        d[w] = (((v << 1) | carry) & m[w]) >>> 0;
        carry = v >>> 31;
      }
      if (d[this.last] & this.lastBit) return i - this.length + 1;
    }
    return -1;
  }
}

class LikePattern {
  constructor(pattern, caseInsensitive) {
    this.caseInsensitive = caseInsensitive;
    const segments = [[]];
    for (let i = 0; i < pattern.length; i++) {
      let c = pattern.codePointAt(i);
      if (c > 0xffff) i++;
      if (c === 0x5c && i + 1 < pattern.length) {
        // A backslash takes the next character as it is.
        c = pattern.codePointAt(++i);
        if (c > 0xffff) i++;
        segments[segments.length - 1].push(caseInsensitive ? fold(c) : c);
      } else if (c === 0x2a || c === 0x25) {
        segments.push([]);
      } else if (c === 0x5f) {
        segments[segments.length - 1].push(ANY);
      } else {
        segments[segments.length - 1].push(caseInsensitive ? fold(c) : c);
      }
    }
    this.exact = segments.length === 1;
    this.head = segments[0];
    this.tail = segments[segments.length - 1];
    this.middle = segments
      .slice(1, -1)
      .filter((s) => s.length > 0)
      .map((s) => new Searcher(s));
  }

  test(value) {
    const codes = codePoints(value, this.caseInsensitive);
    if (this.exact) return codes.length === this.head.length && matchesAt(codes, 0, this.head);
    const end = codes.length - this.tail.length;
    if (end < this.head.length) return false;
    if (!matchesAt(codes, 0, this.head) || !matchesAt(codes, end, this.tail)) return false;
    let at = this.head.length;
    for (const seg of this.middle) {
      const found = seg.find(codes, at, end);
      if (found < 0) return false;
      at = found + seg.length;
    }
    return true;
  }
}

// The compiled pattern (cached: one request's filter is tested against every row).
const cache = new Map();
export function likePattern(pattern, caseInsensitive) {
  const key = `${caseInsensitive ? 'i' : 's'}${pattern}`;
  let compiled = cache.get(key);
  if (!compiled) {
    checkPatternLength(pattern, caseInsensitive ? 'ilike' : 'like');
    compiled = new LikePattern(pattern, caseInsensitive);
    if (cache.size >= 500) cache.clear();
    cache.set(key, compiled);
  }
  return compiled;
}

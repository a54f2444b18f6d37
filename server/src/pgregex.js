// Regular expressions of the `match` and `imatch` filters, run by RE2's linear-time engine (the
// JavaScript port): the time to test a value grows with the value and the pattern, never
// exponentially, so no pattern can hold the server. Read as PostgreSQL reads them as far as RE2
// goes: a search anywhere in the value, `.` and bracket expressions take line feeds too, `^` and
// `$` stand for the value's ends, POSIX classes such as `[[:alpha:]]`, lookbehind without
// capturing groups. Backreferences and lookahead cannot be matched in linear time: such a
// pattern gets a 400 answer as any invalid expression does.
import { RE2JS } from 're2js';
import { PatternError, checkPatternLength } from './pglike.js';

// Beyond this many instructions a short pattern with large repeat counts would make every
// value's test slow; PostgreSQL answers such patterns the same way.
const MAX_PROGRAM = 3000;

const UNSUPPORTED_HINT = 'backreferences and lookahead are not supported; patterns are matched in linear time';

function invalid(reason, hint = null) {
  return new PatternError('2201B', `invalid regular expression: ${reason}`, hint);
}

function compile(pattern, caseInsensitive) {
  checkPatternLength(pattern, caseInsensitive ? 'imatch' : 'match');
  const flags = RE2JS.DOTALL | RE2JS.LOOKBEHINDS | (caseInsensitive ? RE2JS.CASE_INSENSITIVE : 0);
  let re;
  try {
    re = RE2JS.compile(pattern, flags);
  } catch (err) {
    const reason = typeof err?.error === 'string' ? err.error : String(err?.message ?? err);
    // The engine shows the flags it was given as a `(?s)` prefix of the whole pattern; the
    // caller never wrote it.
    let where = typeof err?.input === 'string' ? err.input : '';
    if (where.length > pattern.length && where.endsWith(pattern)) where = pattern;
    where = where.slice(0, 80);
    const unsupported = /unsupported Perl syntax|invalid escape sequence: `\\\d/.test(String(err?.message));
    throw invalid(where ? `${reason}: \`${where}\`` : reason, unsupported ? UNSUPPORTED_HINT : null);
  }
  const size = re.re2()?.prog?.numInst?.();
  if (typeof size !== 'number' || size > MAX_PROGRAM) throw invalid('regular expression is too complex');
  return re;
}

const cache = new Map();

// The compiled expression (cached: one request's filter is tested against every row); throws a
// PatternError for a pattern that is too long, invalid, or beyond the engine.
export function regexPattern(pattern, caseInsensitive) {
  const key = `${caseInsensitive ? 'i' : 's'}${pattern}`;
  let re = cache.get(key);
  if (!re) {
    re = compile(pattern, caseInsensitive);
    if (cache.size >= 500) cache.clear();
    cache.set(key, re);
  }
  return re;
}

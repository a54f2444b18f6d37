// LIKE patterns as the REST interface takes them: `*` or `%` match any run of characters, `_`
// one character, a backslash escapes the next one. The whole value must match.
export function likeToRegExp(pattern, caseInsensitive) {
  let out = '';
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i];
    if (c === '\\' && i + 1 < pattern.length) {
      out += escapeRe(pattern[++i]);
    } else if (c === '*' || c === '%') {
      out += '.*';
    } else if (c === '_') {
      out += '.';
    } else {
      out += escapeRe(c);
    }
  }
  return new RegExp(`^${out}$`, caseInsensitive ? 'isu' : 'su');
}

function escapeRe(c) {
  return c.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

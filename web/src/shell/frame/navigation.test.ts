import { describe, expect, it } from 'vitest';
import { loginRedirect, safeNext } from './navigation';

describe('the next address after sign-in', () => {
  it.each([
    ['/chats', '/chats'],
    ['/personas?x=1', '/personas?x=1'],
    ['//example', '/dashboard'],
    ['//example.com/path', '/dashboard'],
    ['chats', '/dashboard'],
    ['https://example.com', '/dashboard'],
    ['', '/dashboard'],
    [null, '/dashboard'],
  ])('%j continues to %j', (next, expected) => {
    expect(safeNext(next)).toBe(expected);
  });

  it.each([
    ['/personas', '?x=1', '/login?next=%2Fpersonas%3Fx%3D1'],
    ['/chats/view/a b', '', '/login?next=%2Fchats%2Fview%2Fa%20b'],
    ['/memory', '?q=a&b=%2F', '/login?next=%2Fmemory%3Fq%3Da%26b%3D%252F'],
  ])('a signed-out visit of %s%s goes to %s', (path, search, expected) => {
    expect(loginRedirect(path, search)).toBe(expected);
  });

  it('round-trips through the address bar', () => {
    const target = loginRedirect('/personas', '?x=1&y=//z');
    const next = new URL(target, 'tavelin://localhost').searchParams.get('next');
    expect(safeNext(next)).toBe('/personas?x=1&y=//z');
  });
});

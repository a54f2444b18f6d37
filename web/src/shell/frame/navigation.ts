// Where sign-in sends the user afterwards. Only an in-app path is followed: one that starts with
// "/" but not "//" (which a browser would read as another host).
export const AFTER_SIGN_IN_DEFAULT = '/dashboard';

export function safeNext(next: string | null | undefined): string {
  if (typeof next !== 'string' || !next.startsWith('/') || next.startsWith('//')) return AFTER_SIGN_IN_DEFAULT;
  return next;
}

// The sign-in address for a signed-out visit of `pathname` + `search`.
export function loginRedirect(pathname: string, search: string): string {
  return `/login?next=${encodeURIComponent(pathname + search)}`;
}

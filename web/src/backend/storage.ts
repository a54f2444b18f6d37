// Web storage that never throws: a page without storage (or one that refuses access) reads nothing
// and writes nothing, and the sign-in flow goes on.

function area(kind: 'localStorage' | 'sessionStorage'): Storage | null {
  try {
    return ((globalThis as Record<string, unknown>)[kind] as Storage | null) ?? null;
  } catch {
    return null;
  }
}

export function readLocal(key: string): string | null {
  try {
    return area('localStorage')?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    area('localStorage')?.setItem(key, value);
  } catch {
    // Storage full or refused: the value is simply not kept.
  }
}

export function removeLocal(key: string): void {
  try {
    area('localStorage')?.removeItem(key);
  } catch {
    // Nothing to do when storage refuses.
  }
}

// Local storage that never throws: a page without storage, a full store or a refused access
// reads as nothing and writes nothing, and the caller goes on.

function store(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

export const safeLocalStorage = {
  getItem(key: string): string | null {
    try {
      return store()?.getItem(key) ?? null;
    } catch {
      return null;
    }
  },
  setItem(key: string, value: string): void {
    try {
      store()?.setItem(key, value);
    } catch {
      // Full or refused: the value is not kept.
    }
  },
  removeItem(key: string): void {
    try {
      store()?.removeItem(key);
    } catch {
      // Refused: nothing to do.
    }
  },
};

// A write whose failure matters (a large record that may not fit): throws the store's own error,
// a full store's "QuotaExceededError" among them, instead of dropping the value.
export function checkedSetItem(key: string, value: string): void {
  const s = store();
  if (!s) throw new Error('Local storage is not available');
  s.setItem(key, value);
}

// Reads a JSON value; null when absent or unreadable.
export function readJson(key: string): unknown {
  const text = safeLocalStorage.getItem(key);
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

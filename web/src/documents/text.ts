// Small text and vector helpers shared by retrieval and the memory store.

// White-space runs become one space, the ends are trimmed, and a text longer than `limit` is cut
// to it and followed by "…".
export function shorten(text: string, limit: number): string {
  const flat = (text ?? '').replace(/\s+/g, ' ').trim();
  return flat.length > limit ? `${flat.slice(0, limit)}…` : flat;
}

export type Vector = ArrayLike<number>;

function norm(v: Vector): number {
  let sum = 0;
  for (let i = 0; i < v.length; i++) sum += v[i]! * v[i]!;
  return Math.sqrt(sum);
}

// 0 when either vector is missing or empty, their lengths differ or either norm is 0.
export function cosineSimilarity(a: Vector | null | undefined, b: Vector | null | undefined): number {
  if (!a || !b || a.length !== b.length || a.length === 0) return 0;
  const na = norm(a);
  const nb = norm(b);
  if (na === 0 || nb === 0) return 0;
  return dot(a, b) / (na * nb);
}

export function dot(a: Vector, b: Vector): number {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += a[i]! * b[i]!;
  return sum;
}

export function vectorNorm(v: Vector): number {
  return norm(v);
}

// The program's vector functions (src/database/vector_functions.h) for the SQL test database,
// with the same results: a vector is a BLOB of 32-bit floats;
//   cosine_similarity(v, query)  NULL when either is not a vector; 0 when their lengths differ,
//                                they are empty or either norm is 0; otherwise the cosine, the
//                                sums added in the program's order (eight lanes by index modulo
//                                8, added pairwise), so the scores are the same to the last bit;
//   vector_from_json(x)          a text holding a JSON array of numbers, each finite as a 32-bit
//                                float, as a vector; anything else unchanged;
//   vector_to_json(x)            a vector as JSON text, each float in the fewest digits that
//                                read back as it (NaN and the infinities as null); anything
//                                else unchanged.
// Both are held to tests/database/vector_function_cases.json.
import type Database from 'better-sqlite3';

type Value = null | number | bigint | string | Buffer;

const LANES = 8;

function floatsOf(v: Value): Float32Array | null {
  if (!Buffer.isBuffer(v) || v.length % 4 !== 0) return null;
  const out = new Float32Array(v.length / 4);
  for (let i = 0; i < out.length; i++) out[i] = v.readFloatLE(i * 4);
  return out;
}

function laneTotal(l: number[]): number {
  const low = l[0]! + l[1]! + (l[2]! + l[3]!);
  const high = l[4]! + l[5]! + (l[6]! + l[7]!);
  return low + high;
}

export function cosineSimilarity(stored: Value, query: Value): number | null {
  const a = floatsOf(stored);
  const b = floatsOf(query);
  if (!a || !b) return null;
  if (a.length !== b.length || a.length === 0) return 0;
  const dot = new Array<number>(LANES).fill(0);
  const na = new Array<number>(LANES).fill(0);
  const nb = new Array<number>(LANES).fill(0);
  for (let i = 0; i < a.length; i++) {
    const j = i % LANES;
    dot[j]! += a[i]! * b[i]!;
    na[j]! += a[i]! * a[i]!;
    nb[j]! += b[i]! * b[i]!;
  }
  const sa = laneTotal(na);
  const sb = laneTotal(nb);
  if (sa === 0 || sb === 0) return 0;
  // NaN becomes NULL in SQLite, as the program's does.
  return laneTotal(dot) / (Math.sqrt(sa) * Math.sqrt(sb));
}

// JSON.parse takes more than a vector's text may hold (objects, nesting, strings): only an
// array of plain numbers counts.
const NUMBER = String.raw`-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?`;
const ARRAY = new RegExp(String.raw`^[ \t\n\r]*\[[ \t\n\r]*(?:${NUMBER}(?:[ \t\n\r]*,[ \t\n\r]*${NUMBER})*)?[ \t\n\r]*\][ \t\n\r]*$`);

export function vectorFromJson(value: Value): Value {
  if (typeof value !== 'string' || !ARRAY.test(value)) return value;
  const numbers = JSON.parse(value) as number[];
  const floats = Float32Array.from(numbers);
  if (!floats.every((f) => Number.isFinite(f))) return value;
  return Buffer.from(floats.buffer);
}

// The fewest digits that read back as the float `f`, as JavaScript writes that number. Where a
// power of two leaves the float's neighbours unevenly far, the program may find a shorter text
// than this nearest rounding does; both read back as the same float.
function shortestFloat(f: number): string {
  if (!Number.isFinite(f)) return 'null';
  for (let p = 1; p < 9; p++) {
    const n = Number(f.toPrecision(p));
    if (Math.fround(n) === f) return String(n);
  }
  return String(Number(f.toPrecision(9)));
}

export function vectorToJson(value: Value): Value {
  const floats = floatsOf(value);
  if (!floats) return value;
  return `[${Array.from(floats, shortestFloat).join(',')}]`;
}

export function registerVectorFunctions(db: Database.Database): void {
  db.function('cosine_similarity', { deterministic: true }, (a: unknown, b: unknown) => cosineSimilarity(a as Value, b as Value));
  db.function('vector_from_json', { deterministic: true }, (x: unknown) => vectorFromJson(x as Value));
  db.function('vector_to_json', { deterministic: true }, (x: unknown) => vectorToJson(x as Value));
}

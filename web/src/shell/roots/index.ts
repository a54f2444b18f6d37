// Each window kind's root is a chunk of its own, loaded by name (start.tsx); what others take of
// the roots without loading one is the shape of a root.
export type { WindowRoot } from './mount';

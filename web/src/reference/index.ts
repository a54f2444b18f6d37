// The reference documents: the copilot panel's reference column and pinned strip, and the
// document blocks and pins others read.
export { ReferenceColumn, ReferencePinnedStrip, countReferenceDocs, type ReferenceColumnProps } from './ReferenceColumn';
export { blockMatches, parseDocBlocks } from './docBlocks';
export { readReferencePins } from './pins';

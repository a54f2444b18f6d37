// The renderer splits a text into blocks and renders each on its own, so that a growing answer
// renders only its last blocks again. Splitting a long text afresh is slow in this web view (a
// 20,000-character answer takes about 70 ms), and while an answer streams the text the renderer
// splits is rarely an extension of the last one: the closing markers completed for display move
// with the end. So each renderer keeps its last split, and splits anew only from the last block
// boundary that lies in the part the new text shares with the last one, leaving the last two
// blocks to be split again (text that follows can still join them, as a list item after a
// blank line joins its list). The blocks are the same as a split of the whole text.
import { parseMarkdownIntoBlocks } from 'streamdown';

// Footnotes and link definitions refer across blocks: the renderer keeps such a text in one
// block, so it is split whole.
const FOOTNOTE = /\[\^[\w-]{1,200}\]/;
const DEFINITION = /^ {0,3}\[[^\]]+\]:/m;

function splitsWhole(text: string): boolean {
  return text.includes('\r') || FOOTNOTE.test(text) || DEFINITION.test(text);
}

function sharedLength(a: string, b: string): number {
  const n = Math.min(a.length, b.length);
  let i = 0;
  while (i < n && a.charCodeAt(i) === b.charCodeAt(i)) i += 1;
  return i;
}

export function createBlockParser(): (text: string) => string[] {
  let lastInput: string | null = null;
  let lastBlocks: string[] = [];
  return (text) => {
    if (text === lastInput) return lastBlocks;
    let blocks: string[] | null = null;
    if (lastInput !== null && !splitsWhole(text)) {
      const shared = sharedLength(lastInput, text);
      let kept = 0;
      let keptLength = 0;
      let length = 0;
      for (let i = 0; i < lastBlocks.length - 2; i += 1) {
        length += lastBlocks[i]!.length;
        if (length > shared) break;
        if (lastBlocks[i]!.endsWith('\n\n')) {
          kept = i + 1;
          keptLength = length;
        }
      }
      if (kept > 0) blocks = lastBlocks.slice(0, kept).concat(parseMarkdownIntoBlocks(text.slice(keptLength)));
    }
    blocks ??= parseMarkdownIntoBlocks(text);
    lastInput = text;
    lastBlocks = blocks;
    return blocks;
  };
}

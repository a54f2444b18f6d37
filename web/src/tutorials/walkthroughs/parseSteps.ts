// A walkthrough's steps: the text is cut before every line that starts "### ".
export interface WalkthroughStep {
  title: string | null;
  body: string;
}

export function parseSteps(markdown: string): WalkthroughStep[] {
  const pieces = markdown.replace(/\r\n/g, '\n').split(/\n(?=### )/);
  const steps: WalkthroughStep[] = [];
  for (const raw of pieces) {
    const piece = raw.trim();
    if (piece === '') continue;
    const m = /^### (.*)\n([\s\S]*)$/.exec(piece);
    if (m) steps.push({ title: m[1]!.trim(), body: m[2]!.trim() });
    else steps.push({ title: null, body: piece });
  }
  return steps;
}

// A card's heading: the title without its own "Step <n>:" (the card is numbered by position).
export function stepHeading(title: string): string {
  return title.replace(/^step\s+\d+\s*[:.\-–—]\s*/i, '');
}

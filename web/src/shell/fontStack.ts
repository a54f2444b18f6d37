// The interface's font stack (`--font-sans`) names families for every platform, and here most of
// them are not installed. The web view looks every missing name up again for each size and weight
// it lays out, which made the dashboard's first layout several times slower than with one name.
// So each page finds, once, the family of the stack that the web view uses, and puts that family
// in front of the stack. The text keeps its font: the name put in front is either the one chosen
// anyway, or one that is not installed (then nothing changes). Every later size and weight then
// finds its font at the first name.

const PROBE_TEXT = 'The quick brown fox jumps over the lazy dog 0123456789 ?!&%';

// The families of a CSS font-family value, as written (quotes kept).
export function fontFamilies(value: string): string[] {
  const out: string[] = [];
  let current = '';
  let quote: string | null = null;
  for (const ch of value) {
    if (quote) {
      current += ch;
      if (ch === quote) quote = null;
    } else if (ch === '"' || ch === "'") {
      quote = ch;
      current += ch;
    } else if (ch === ',') {
      out.push(current.trim());
      current = '';
    } else {
      current += ch;
    }
  }
  if (current.trim()) out.push(current.trim());
  return out.filter((f) => f.length > 0);
}

// The first family of `families` that renders the probe text exactly as wide as the whole stack,
// given a way to measure a font-family value; null when none does.
export function chosenFamily(families: readonly string[], widthOf: (fontFamily: string) => number): string | null {
  const whole = widthOf(families.join(', '));
  return families.find((f) => widthOf(f) === whole) ?? null;
}

export function settleFontStack(doc: Document = document, variable = '--font-sans'): void {
  const root = doc.documentElement;
  const stack = getComputedStyle(root).getPropertyValue(variable).trim();
  const families = fontFamilies(stack);
  if (families.length < 2) return;
  const probe = doc.createElement('div');
  probe.setAttribute('aria-hidden', 'true');
  probe.style.cssText = 'position:absolute;left:-10000px;top:0;visibility:hidden;white-space:nowrap;contain:layout style';
  const spans = new Map<string, HTMLSpanElement>();
  for (const value of [families.join(', '), ...families]) {
    const span = doc.createElement('span');
    span.style.fontFamily = value;
    // A value the style sheet does not take would measure the inherited stack.
    if (!span.style.fontFamily) continue;
    span.style.display = 'block';
    span.style.width = 'max-content';
    span.textContent = PROBE_TEXT;
    probe.appendChild(span);
    spans.set(value, span);
  }
  doc.body.appendChild(probe);
  try {
    const chosen = chosenFamily(families, (value) => spans.get(value)?.getBoundingClientRect().width ?? Number.NaN);
    if (chosen && chosen !== families[0]) root.style.setProperty(variable, `${chosen}, ${stack}`);
  } finally {
    probe.remove();
  }
}

// The Markdown renderer as configured for this program. Outside text (answers, recaps,
// documents, scraped pages) is rendered in pages that can call file and database commands, so
// the sanitiser stays on for every source: HTML in the text becomes elements only after it has
// been cleaned (no scripts, event handlers, frames, forms, <base> or <meta>; links and images
// only to web addresses), diagrams render in their strict mode, and links never navigate the
// page: web addresses open in the system browser.
import { createCodePlugin } from '@streamdown/code';
import { createMathPlugin } from '@streamdown/math';
import 'katex/dist/katex.min.css';
import { startTransition, useDeferredValue, useEffect, useMemo, useRef, useState, type AnchorHTMLAttributes, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import remarkBreaks from 'remark-breaks';
import { defaultRehypePlugins, defaultRemarkPlugins, Streamdown, type Components, type ControlsConfig } from 'streamdown';
import { openUrl } from '../../bridge';
import { createBlockParser } from './blocks';
import { CitationLink } from './CitationLink';
import { citationFor, linkifyCitations, type Citation } from './citations';
import './markdown.css';
import { MermaidLightbox } from './MermaidLightbox';
import { mermaidPlugin } from './mermaidPlugin';
import { nextTask, noteStreamedChange, streamStarted } from './settle';
import { sanitizeMermaidInMarkdown } from './mermaidRepair';
import { normalizeMath } from './normalizeMath';
import { QuietMermaidError } from './QuietMermaidError';
import type { MarkdownProps } from './props';
import { onlyWithRaw } from './rehypeRaw';

const plugins = {
  code: createCodePlugin({ themes: ['github-light', 'github-dark'] }),
  math: createMathPlugin({ singleDollarTextMath: false }),
  mermaid: mermaidPlugin,
};

const remarkPlugins = [...Object.values(defaultRemarkPlugins), remarkBreaks];
// Raw HTML, then the sanitiser, then the link hardening: the renderer's own order.
// (The HTML step only where a block holds HTML.)
type RawStep = Parameters<typeof onlyWithRaw>[0];
const rehypePlugins = Object.entries(defaultRehypePlugins).map(([name, plugin]) => {
  if (name !== 'raw') return plugin;
  if (Array.isArray(plugin)) return [onlyWithRaw(plugin[0] as RawStep), ...plugin.slice(1)] as unknown as typeof plugin;
  return onlyWithRaw(plugin as RawStep) as typeof plugin;
});

const mermaidOptions = { errorComponent: QuietMermaidError, config: { securityLevel: 'strict' as const } };

function controls(streaming: boolean): ControlsConfig {
  return {
    code: { copy: !streaming, download: !streaming },
    table: { copy: !streaming, download: !streaming, fullscreen: false },
    mermaid: { copy: !streaming, download: !streaming, panZoom: true, fullscreen: false },
  };
}

// Every option the renderer compares is made once: a new object per render would make it
// re-render every block of a long answer on every streamed piece.
const CONTROLS_STREAMING = controls(true);
const CONTROLS_DONE = controls(false);
const LINK_SAFETY = { enabled: false };
const SHIKI_THEMES: ['github-light', 'github-dark'] = ['github-light', 'github-dark'];

export function isWebAddress(href: string | undefined): href is string {
  if (!href) return false;
  try {
    const u = new URL(href);
    return u.protocol === 'http:' || u.protocol === 'https:';
  } catch {
    return false;
  }
}

function openLink(href: string | undefined) {
  if (!isWebAddress(href)) return;
  openUrl(href).catch((error: unknown) => console.error('Failed to open URL:', error));
}

function linkComponent(citations: readonly Citation[] | undefined) {
  return function Link({ href, children, node: _node, target: _target, ...rest }: AnchorHTMLAttributes<HTMLAnchorElement> & { node?: unknown; children?: ReactNode }) {
    const citation = citationFor(href, citations);
    if (citation) return <CitationLink citation={citation} />;
    return (
      <a
        {...rest}
        href={isWebAddress(href) ? href : undefined}
        rel="noreferrer noopener"
        onClick={(e) => {
          // The page never navigates; the desktop's browser opens web addresses.
          e.preventDefault();
          openLink(href);
        }}
        onAuxClick={(e) => e.preventDefault()}
      >
        {children}
      </a>
    );
  };
}

const CHART = '[aria-label="Mermaid chart"]';
const EXPAND = 'data-tv-expand';

// Gives every drawn diagram one "Expand diagram" button, at most once per frame however fast the
// content changes; the observer ends with the component.
function useExpandButtons(container: React.RefObject<HTMLDivElement | null>, open: (svg: string) => void) {
  const latest = useRef(open);
  useEffect(() => {
    latest.current = open;
  });
  useEffect(() => {
    const root = container.current;
    if (!root) return;
    let frame = 0;
    const decorate = () => {
      frame = 0;
      for (const chart of root.querySelectorAll<HTMLElement>(CHART)) {
        const box = chart.parentElement;
        if (!box || box.querySelector(`:scope > [${EXPAND}]`)) continue;
        if (getComputedStyle(box).position === 'static') box.style.position = 'relative';
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'tv-md-expand';
        button.setAttribute(EXPAND, '');
        button.setAttribute('aria-label', 'Expand diagram');
        button.title = 'Expand diagram';
        button.textContent = '⤢';
        button.addEventListener('click', () => {
          const svg = chart.querySelector('svg');
          if (svg) latest.current(svg.outerHTML);
        });
        box.appendChild(button);
      }
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(decorate);
    };
    decorate();
    const observer = new MutationObserver(schedule);
    observer.observe(root, { childList: true, subtree: true });
    return () => {
      observer.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [container]);
}

export const STREAM_RENDER_INTERVAL_MS = 80;

function useStreamedText(text: string, streaming: boolean): string {
  const [shown, setShown] = useState(text);
  const latest = useRef(text);
  const lastShown = useRef(0);
  useEffect(() => {
    latest.current = text;
    if (!streaming) return;
    const wait = Math.max(0, lastShown.current + STREAM_RENDER_INTERVAL_MS - performance.now());
    const timer = setTimeout(() => {
      lastShown.current = performance.now();
      setShown(latest.current);
    }, wait);
    return () => clearTimeout(timer);
  }, [text, streaming]);
  return streaming ? shown : text;
}

export default function MarkdownRenderer({ children, isStreaming = false, citations, className }: MarkdownProps) {
  const container = useRef<HTMLDivElement>(null);
  const [lightbox, setLightbox] = useState<string | null>(null);
  useExpandButtons(container, setLightbox);

  // A streamed answer grows faster than a long one can be re-rendered: while it streams, the
  // renderer takes the newest text at most every STREAM_RENDER_INTERVAL_MS, as deferred work
  // that React interrupts for input and frames; the finished text is rendered at once. The text
  // and whether it is still streaming are deferred together, so the page never shows a text
  // with the other state's repairs and controls.
  const streamed = useStreamedText(children ?? '', isStreaming);
  const shown = useDeferredValue(useMemo(() => ({ source: streamed, streaming: isStreaming }), [streamed, isStreaming]));
  const { source, streaming } = shown;
  // The repairs run only when the text changes, and only when their markers are present; source
  // markers come last so that the math repair never sees them.
  const text = useMemo(() => linkifyCitations(sanitizeMermaidInMarkdown(normalizeMath(source)), citations), [source, citations]);
  const components = useMemo<Components>(() => ({ a: linkComponent(citations) }), [citations]);
  // Each renderer keeps its last split of the text into blocks (see blocks.ts).
  const [parseBlocks] = useState(createBlockParser);
  // Long one-off work (drawing diagrams) waits until the streamed answers on the page have
  // ended and settled: this renderer counts as streaming from its first streamed text until the
  // answer ends or it goes, and each new text it shows counts as a change.
  useEffect(() => (streaming ? streamStarted() : undefined), [streaming]);
  useEffect(() => {
    if (streaming) noteStreamedChange();
  }, [source, streaming]);

  // The text is always rendered block by block, so that when an answer grows only its last
  // block is rendered again, and when it ends nothing is rendered anew but what changed. Only a
  // text still arriving has its unfinished constructs completed for display.
  return (
    <div ref={container} className={['tv-md', className].filter(Boolean).join(' ')} data-streaming={streaming || undefined}>
      <Streamdown
        mode="streaming"
        parseIncompleteMarkdown={streaming}
        isAnimating={streaming}
        plugins={plugins}
        remarkPlugins={remarkPlugins}
        rehypePlugins={rehypePlugins}
        components={components}
        controls={streaming ? CONTROLS_STREAMING : CONTROLS_DONE}
        mermaid={mermaidOptions}
        shikiTheme={SHIKI_THEMES}
        linkSafety={LINK_SAFETY}
        lineNumbers={false}
        parseMarkdownIntoBlocksFn={parseBlocks}
      >
        {text}
      </Streamdown>
      {lightbox !== null && <MermaidLightbox svg={lightbox} onClose={() => setLightbox(null)} />}
    </div>
  );
}

// One sample of each kind of block whose first rendering is slow (highlighted code in common
// languages, a table, display math), rendered one after another in a detached element that is
// never shown.
const WARM_CODE: Array<[language: string, code: string]> = [
  ['ts', 'const value: number = compute("a", 1);'],
  ['python', 'def value(a: int) -> int:\n    return a + 1'],
  ['bash', 'for f in *.txt; do echo "$f"; done'],
];
const WARM_TEXT = [
  'Warming **the** *renderer* with `code`, a [link](https://example.com) and a list:\n\n- one\n- two\n\n1. three',
  '| metric | before | after |\n|---|---|---|\n| p50 | 1 ms | 2 ms |',
  'The cost is $$O(n \\log n)$$ here, and\n\n$$\n\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}\n$$',
];
const WARM_WAIT_MS = 3000;

function highlighted(language: string, code: string): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, WARM_WAIT_MS);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    if (plugins.code.highlight({ code, language: language as never, themes: SHIKI_THEMES }, done)) done();
  });
}

// Renders the samples, each in a task of its own, as interruptible work; each code sample is
// also highlighted to the end (the highlighter loads its grammar and runs in tasks of its own).
export async function warmRenderer(): Promise<void> {
  const host = document.createElement('div');
  const root = createRoot(host);
  const show = async (text: string) => {
    await nextTask();
    startTransition(() => root.render(<MarkdownRenderer>{text}</MarkdownRenderer>));
  };
  try {
    for (const text of WARM_TEXT) await show(text);
    for (const [language, code] of WARM_CODE) {
      await show(`\`\`\`${language}\n${code}\n\`\`\``);
      await nextTask();
      await highlighted(language, code);
    }
    await nextTask();
  } finally {
    root.unmount();
  }
}

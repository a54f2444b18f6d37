// The Markdown renderer as configured for this program. Outside text (answers, recaps,
// documents, scraped pages) is rendered in pages that can call file and database commands, so
// the sanitiser stays on for every source: HTML in the text becomes elements only after it has
// been cleaned (no scripts, event handlers, frames, forms, <base> or <meta>; links and images
// only to web addresses), diagrams render in their strict mode, and links never navigate the
// page: web addresses open in the system browser.
import { createCodePlugin } from '@streamdown/code';
import { createMathPlugin } from '@streamdown/math';
import 'katex/dist/katex.min.css';
import { useDeferredValue, useEffect, useMemo, useRef, useState, type AnchorHTMLAttributes, type ReactNode } from 'react';
import remarkBreaks from 'remark-breaks';
import { defaultRehypePlugins, defaultRemarkPlugins, Streamdown, type Components, type ControlsConfig } from 'streamdown';
import { openUrl } from '../../bridge';
import { CitationLink } from './CitationLink';
import { citationFor, linkifyCitations, type Citation } from './citations';
import type { MarkdownProps } from './Markdown';
import './markdown.css';
import { MermaidLightbox } from './MermaidLightbox';
import { mermaidPlugin } from './mermaidPlugin';
import { sanitizeMermaidInMarkdown } from './mermaidRepair';
import { normalizeMath } from './normalizeMath';
import { QuietMermaidError } from './QuietMermaidError';

const plugins = {
  code: createCodePlugin({ themes: ['github-light', 'github-dark'] }),
  math: createMathPlugin({ singleDollarTextMath: false }),
  mermaid: mermaidPlugin,
};

const remarkPlugins = [...Object.values(defaultRemarkPlugins), remarkBreaks];
// Raw HTML, then the sanitiser, then the link hardening: the renderer's own order.
const rehypePlugins = Object.values(defaultRehypePlugins);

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
  return function Link({
    href,
    children,
    node: _node,
    target: _target,
    ...rest
  }: AnchorHTMLAttributes<HTMLAnchorElement> & { node?: unknown; children?: ReactNode }) {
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
  // that React interrupts for input and frames; the finished text is rendered at once.
  const source = useDeferredValue(useStreamedText(children ?? '', isStreaming));
  // The repairs run only when the text changes, and only when their markers are present; source
  // markers come last so that the math repair never sees them.
  const text = useMemo(
    () => linkifyCitations(sanitizeMermaidInMarkdown(normalizeMath(source)), citations),
    [source, citations],
  );
  const components = useMemo<Components>(() => ({ a: linkComponent(citations) }), [citations]);

  return (
    <div ref={container} className={['tv-md', className].filter(Boolean).join(' ')} data-streaming={isStreaming || undefined}>
      <Streamdown
        mode={isStreaming ? 'streaming' : 'static'}
        parseIncompleteMarkdown
        isAnimating={isStreaming}
        plugins={plugins}
        remarkPlugins={remarkPlugins}
        rehypePlugins={rehypePlugins}
        components={components}
        controls={isStreaming ? CONTROLS_STREAMING : CONTROLS_DONE}
        mermaid={mermaidOptions}
        shikiTheme={SHIKI_THEMES}
        linkSafety={LINK_SAFETY}
        lineNumbers={false}
      >
        {text}
      </Streamdown>
      {lightbox !== null && <MermaidLightbox svg={lightbox} onClose={() => setLightbox(null)} />}
    </div>
  );
}

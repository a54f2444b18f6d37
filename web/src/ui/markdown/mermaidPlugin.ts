// The diagram renderer behind the Markdown renderer, loaded only when a diagram is drawn. It
// always runs in its strict security level: labels are text, never markup, and clicks in a
// diagram never run code.
//
// Drawing a diagram holds the main thread for a long moment (its layout runs in one go, and the
// first diagram also loads the renderer), so diagrams are drawn one at a time, each in a task
// of its own, once the page's streamed answers have settled; a diagram drawn before (same
// source, same settings) is not drawn again.
import type MermaidModule from 'mermaid';
import type { DiagramPlugin } from 'streamdown';
import { nextTask, whenSettled } from './settle';

type Mermaid = typeof MermaidModule;
type MermaidConfig = Parameters<Mermaid['initialize']>[0];

const FIXED: MermaidConfig = { startOnLoad: false, securityLevel: 'strict', suppressErrorRendering: true };

let loading: Promise<Mermaid> | null = null;
// The settings asked for now, and those the renderer was last given (each change makes a new
// object).
let config: MermaidConfig = { theme: 'default', fontFamily: 'inherit', ...FIXED };
let applied: MermaidConfig | null = null;

function load(): Promise<Mermaid> {
  loading ??= import('mermaid').then((m) => m.default);
  return loading;
}

// Drawn diagrams by settings and source: the picture, and the id it was drawn under (which the
// picture's own ids and style rules carry).
const DRAWN_KEPT = 16;
const drawn = new Map<string, Promise<{ id: string; svg: string }>>();

// One drawing at a time, in the order asked.
let queue: Promise<unknown> = Promise.resolve();

function draw(settings: MermaidConfig, id: string, source: string): Promise<{ id: string; svg: string }> {
  const run = queue.then(async () => {
    await whenSettled();
    const mermaid = await load();
    // Loading the renderer is a long moment of its own: let a frame through before drawing.
    await nextTask();
    await whenSettled();
    if (applied !== settings) {
      mermaid.initialize(settings);
      applied = settings;
    }
    const { svg } = await mermaid.render(id, source);
    return { id, svg };
  });
  queue = run.then(nextTask, nextTask);
  return run;
}

function remember(key: string, picture: Promise<{ id: string; svg: string }>) {
  drawn.set(key, picture);
  if (drawn.size > DRAWN_KEPT) drawn.delete(drawn.keys().next().value as string);
  // A diagram that failed is tried afresh next time.
  picture.catch(() => {
    if (drawn.get(key) === picture) drawn.delete(key);
  });
}

export const mermaidPlugin: DiagramPlugin = {
  name: 'mermaid',
  type: 'diagram',
  language: 'mermaid',
  getMermaid(extra) {
    if (extra) {
      // Whatever the caller asks for, the security settings stay ours.
      config = { ...config, ...(extra as MermaidConfig), ...FIXED };
    }
    return {
      initialize(next) {
        config = { ...config, ...(next as MermaidConfig), ...FIXED };
      },
      async render(id, source) {
        const key = `${JSON.stringify(config)}\n${source}`;
        let picture = drawn.get(key);
        if (picture) {
          // Most recently used last, so the oldest goes first.
          drawn.delete(key);
          drawn.set(key, picture);
        } else {
          picture = draw(config, id, source);
          remember(key, picture);
        }
        const done = await picture;
        return { svg: done.id === id ? done.svg : done.svg.split(done.id).join(id) };
      },
    };
  },
};

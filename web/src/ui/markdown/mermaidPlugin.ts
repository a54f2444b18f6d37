// The diagram renderer behind the Markdown renderer, loaded only when a diagram is drawn. It
// always runs in its strict security level: labels are text, never markup, and clicks in a
// diagram never run code.
import type MermaidModule from 'mermaid';
import type { DiagramPlugin } from 'streamdown';

type Mermaid = typeof MermaidModule;
type MermaidConfig = Parameters<Mermaid['initialize']>[0];

const FIXED: MermaidConfig = { startOnLoad: false, securityLevel: 'strict', suppressErrorRendering: true };

let loading: Promise<Mermaid> | null = null;
let config: MermaidConfig = { theme: 'default', fontFamily: 'inherit', ...FIXED };
let configured = false;

function load(): Promise<Mermaid> {
  loading ??= import('mermaid').then((m) => m.default);
  return loading;
}

export const mermaidPlugin: DiagramPlugin = {
  name: 'mermaid',
  type: 'diagram',
  language: 'mermaid',
  getMermaid(extra) {
    if (extra) {
      // Whatever the caller asks for, the security settings stay ours.
      config = { ...config, ...(extra as MermaidConfig), ...FIXED };
      configured = false;
    }
    return {
      initialize(next) {
        config = { ...config, ...(next as MermaidConfig), ...FIXED };
        configured = false;
      },
      async render(id, source) {
        const mermaid = await load();
        if (!configured) {
          mermaid.initialize(config);
          configured = true;
        }
        return mermaid.render(id, source);
      },
    };
  },
};

import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { FakePageApi } from '../../bridge/testing/fakePageApi';
import { Markdown } from './Markdown';

// Diagrams cannot be laid out without a browser engine; this stands in for the diagram renderer:
// a source starting "graph FAIL" fails, any other draws a small picture.
vi.mock('./mermaidPlugin', () => ({
  mermaidPlugin: {
    name: 'mermaid',
    type: 'diagram',
    language: 'mermaid',
    getMermaid: () => ({
      initialize: () => {},
      render: async (id: string, source: string) => {
        if (source.startsWith('graph FAIL')) throw new Error('Parse error on line 1');
        return { svg: `<svg id="${id}" data-source-lines="${source.trim().split(String.fromCharCode(10)).length}"><text>ok</text></svg>` };
      },
    }),
  },
}));

// The renderer, its highlighter and its typesetter load on first use, which takes seconds on a
// busy machine. They load once here, so that each case waits only for its own rendering and the
// first case's wait does not include the load.
beforeAll(async () => {
  await import('./MarkdownRenderer');
}, 60_000);

async function show(text: string, props: { isStreaming?: boolean } = {}) {
  const view = render(<Markdown {...props}>{text}</Markdown>);
  // The renderer loads on first use; on a busy machine that takes a while.
  await waitFor(() => expect(view.container.querySelector('.tv-md:not([data-loading])')).not.toBeNull(), { timeout: 15_000 });
  return view;
}

describe('Markdown keeps outside text harmless', () => {
  it.each([
    ['an image error handler', '<img src="x" onerror="window.__pwned = 1">'],
    ['a javascript: link', '[click me](javascript:window.__pwned=1)'],
    ['a javascript: link in HTML', '<a href="javascript:window.__pwned=1">click me</a>'],
    ['a data: link', '[click me](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)'],
    ['an iframe', '<iframe src="https://evil.test/"></iframe>'],
    // No frame of any kind: one of the page's own origin could reach the page's bridge.
    ['an iframe with its own document', "<iframe srcdoc=\"<script>parent.__TAVELIN__.invoke('read_file_text', { path: '/root/.bashrc' })</script>\"></iframe>"],
    ['a frame set', '<frameset><frame src="https://evil.test/"></frameset>'],
    ['an object', '<object data="https://evil.test/x.html" type="text/html"></object>'],
    ['an embed', '<embed src="https://evil.test/x.svg">'],
    ['a frame inside SVG', '<svg><foreignObject><iframe src="https://evil.test/"></iframe></foreignObject></svg>'],
    ['a frame inside MathML', '<math><mtext><iframe src="https://evil.test/"></iframe></mtext></math>'],
    ['a template holding a frame', '<template><iframe src="https://evil.test/"></iframe></template>'],
    ['a script tag', '<script>window.__pwned = 1</script>'],
    ['an SVG with handlers', '<svg onload="window.__pwned=1"><circle r="5" onmouseover="window.__pwned=1"/></svg>'],
    ['a form', '<form action="https://evil.test/"><input name="q"><button>go</button></form>'],
    ['a base element', '<base href="https://evil.test/">'],
    ['a meta refresh', '<meta http-equiv="refresh" content="0;url=https://evil.test/">'],
    ['a handler on a div', '<div onclick="window.__pwned=1" onmouseover="window.__pwned=1">hover</div>'],
    ['a style with a script address', '<a style="background:url(javascript:window.__pwned=1)" href="#">x</a>'],
  ])('%s does nothing', async (_what, source) => {
    const api = new FakePageApi().install();
    const { container } = await show(`Answer:\n\n${source}\n\nEnd.`);
    const root = container.querySelector('.tv-md')!;

    expect(root.querySelector('script, iframe, frame, frameset, template, form, base, meta, object, embed')).toBeNull();
    for (const el of root.querySelectorAll('*')) {
      for (const attr of el.attributes) {
        expect(attr.name.startsWith('on') || attr.name === 'srcdoc', `${el.tagName} ${attr.name}`).toBe(false);
        expect(attr.value, `${el.tagName} ${attr.name}`).not.toMatch(/^\s*(javascript|data|vbscript):/i);
      }
    }
    for (const el of root.querySelectorAll('a, img, svg, circle, div, button')) {
      fireEvent.click(el);
      fireEvent.mouseOver(el);
      fireEvent.error(el);
      fireEvent.load(el);
    }
    await new Promise((r) => setTimeout(r, 10));
    expect((window as { __pwned?: unknown }).__pwned).toBeUndefined();
    expect(api.calls).toEqual([]);
  });
});

describe('Markdown links', () => {
  it('opens web addresses in the system browser and nothing else', async () => {
    const api = new FakePageApi({ commands: { 'plugin:opener|open_url': () => null } }).install();
    await show('[site](https://example.com/a) and [mail](mailto:a@b.test) and [file](file:///etc/passwd)');
    const user = userEvent.setup();
    await user.click(screen.getByText('site'));
    await user.click(screen.getByText('mail'));
    // A file address is not even a link.
    const file = screen.getByText(/file/);
    expect(file.closest('a')).toBeNull();
    await user.click(file);
    expect(api.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://example.com/a' }]);
  });

  it('logs a link the browser cannot open', async () => {
    new FakePageApi({
      commands: {
        'plugin:opener|open_url': () => {
          throw 'no handler for https';
        },
      },
    }).install();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await show('[site](https://example.com/)');
    fireEvent.click(screen.getByText('site'));
    await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to open URL:', 'no handler for https'));
    error.mockRestore();
  });

  it('turns numbered sources into markers with their card', async () => {
    const api = new FakePageApi({ commands: { 'plugin:opener|open_url': () => null } }).install();
    const citations = [
      { n: 1, type: 'file' as const, title: 'resume.pdf', snippet: 'Led the compiler team.' },
      { n: 2, type: 'web' as const, title: 'Docs', url: 'https://docs.example/' },
    ];
    const view = render(<Markdown citations={citations}>{'Grounded [1] and [2], not [3].'}</Markdown>);
    const marker = await screen.findByRole('button', { name: 'Source 2: Docs' });
    expect(view.container.textContent).toContain('not [3].');
    const user = userEvent.setup();
    await user.click(marker);
    await user.click(await screen.findByRole('button', { name: 'https://docs.example/' }));
    expect(api.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://docs.example/' }]);
    await user.click(screen.getByRole('button', { name: 'Source 1: resume.pdf' }));
    expect(await screen.findByText('Led the compiler team.')).toBeInTheDocument();
  });
});

describe('Markdown while streaming', () => {
  it('completes an unfinished block for display', async () => {
    const { container } = await show('Some **bold te', { isStreaming: true });
    expect(container.querySelector('strong, [data-streamdown="strong"]')?.textContent).toBe('bold te');
  });

  it('draws a streamed diagram without its cut-off last line', async () => {
    const { container } = await show('Flow:\n```mermaid\ngraph TD\nA --> B\nB -->', { isStreaming: true });
    await waitFor(() => expect(container.querySelector('[aria-label="Mermaid chart"] svg')).not.toBeNull());
    // The repaired source kept two lines: the kind and the one complete edge.
    expect(container.querySelector('[aria-label="Mermaid chart"] svg')?.getAttribute('data-source-lines')).toBe('2');
  });

  it('keeps the copy controls off until the answer ends', async () => {
    const source = '```js\nconst a = 1;\n```';
    const view = await show(source, { isStreaming: true });
    const copyWhile = await waitFor(() => {
      const b = view.container.querySelector<HTMLButtonElement>('[data-streamdown="code-block-copy-button"]');
      return b;
    });
    // Either not offered yet or offered switched off.
    expect(copyWhile === null || copyWhile.disabled).toBe(true);
    view.rerender(<Markdown isStreaming={false}>{source}</Markdown>);
    await waitFor(() => {
      const b = view.container.querySelector<HTMLButtonElement>('[data-streamdown="code-block-copy-button"]');
      expect(b).not.toBeNull();
      expect(b!.disabled).toBe(false);
    });
  });
});

describe('Markdown diagrams', () => {
  it('adds one expand button per diagram, and the lightbox closes with Escape', async () => {
    const { container } = await show('```mermaid\ngraph TD\nA --> B\n```\n\n```mermaid\ngraph TD\nC --> D\n```');
    await waitFor(() => expect(container.querySelectorAll('[aria-label="Mermaid chart"] svg')).toHaveLength(2));
    await waitFor(() => expect(screen.getAllByRole('button', { name: 'Expand diagram' })).toHaveLength(2));
    // More changes do not add more buttons.
    await act(() => new Promise((r) => requestAnimationFrame(() => r(null))));
    expect(screen.getAllByRole('button', { name: 'Expand diagram' })).toHaveLength(2);

    fireEvent.click(screen.getAllByRole('button', { name: 'Expand diagram' })[0]!);
    const box = await screen.findByRole('dialog', { name: 'Diagram' });
    expect(box).toHaveAttribute('data-overlay-interactive');
    expect(box.querySelector('svg')).not.toBeNull();
    expect(document.body.style.overflow).toBe('hidden');
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Diagram' })).toBeNull());
    expect(document.body.style.overflow).toBe('');
  });

  it('shows a quiet notice with the code for a diagram that fails', async () => {
    await show('Before\n\n```mermaid\ngraph FAIL\nA --> B\n```\n\nAfter');
    expect(await screen.findByText('Diagram couldn’t be displayed.')).toBeInTheDocument();
    expect(screen.getByText('After')).toBeInTheDocument();
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Show diagram code' }));
    const note = screen.getByRole('note');
    expect(within(note).getByText(/graph FAIL/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Hide diagram code' })).toBeInTheDocument();
  });
});

import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import RichTextEditor from './RichTextEditor';

function area(container: HTMLElement) {
  return container.querySelector<HTMLElement>('.ProseMirror')!;
}

describe('RichTextEditor', () => {
  it('loads the value without reporting it, and reports edits as Markdown', async () => {
    const onChange = vi.fn();
    const { container } = render(<RichTextEditor value={'# Notes\n\nHello **there**'} onChange={onChange} />);
    await waitFor(() => expect(area(container)).not.toBeNull());
    expect(area(container).querySelector('h1')?.textContent).toBe('Notes');
    expect(area(container).querySelector('strong')?.textContent).toBe('there');
    expect(onChange).not.toHaveBeenCalled();

    const user = userEvent.setup();
    // Without a layout engine the caret sits at the start of the document.
    await user.type(area(container).querySelector('h1')!, 'My ');
    await waitFor(() => expect(onChange).toHaveBeenLastCalledWith('# My Notes\n\nHello **there**'));
  });

  it('submits on Control-Enter without inserting a line', async () => {
    const onSubmit = vi.fn();
    const onChange = vi.fn();
    const { container } = render(<RichTextEditor value="one" onChange={onChange} onSubmit={onSubmit} />);
    const user = userEvent.setup();
    await user.click(area(container).querySelector('p')!);
    await user.keyboard('{Control>}{Enter}{/Control}');
    expect(onSubmit).toHaveBeenCalledTimes(1);
    expect(area(container).querySelectorAll('p')).toHaveLength(1);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('takes a new value from outside and ignores its own echo', async () => {
    const seen: string[] = [];
    function Host() {
      const [value, setValue] = useState('first');
      return (
        <>
          <RichTextEditor
            value={value}
            onChange={(md) => {
              seen.push(md);
              setValue(md);
            }}
          />
          <button type="button" onClick={() => setValue('- replaced')}>
            replace
          </button>
        </>
      );
    }
    const { container } = render(<Host />);
    const user = userEvent.setup();
    await user.type(area(container).querySelector('p')!, '!');
    await waitFor(() => expect(seen.at(-1)).toBe('!first'));
    expect(area(container).textContent).toBe('!first');
    await user.click(screen.getByRole('button', { name: 'replace' }));
    await waitFor(() => expect(area(container).querySelector('li')?.textContent).toBe('replaced'));
    expect(seen.at(-1)).toBe('!first');
  });

  it('formats from the toolbar, and turns editing off when disabled', async () => {
    const onChange = vi.fn();
    const { container, rerender } = render(<RichTextEditor value="word" onChange={onChange} />);
    const user = userEvent.setup();
    await user.tripleClick(area(container).querySelector('p')!);
    await user.click(screen.getByRole('button', { name: 'Heading 2' }));
    await waitFor(() => expect(onChange).toHaveBeenLastCalledWith('## word'));
    rerender(<RichTextEditor value="## word" onChange={onChange} disabled />);
    await waitFor(() => expect(area(container)).toHaveAttribute('contenteditable', 'false'));
  });

  it('keeps unsafe markup out of the editor', async () => {
    const { container } = render(<RichTextEditor value={'<img src=x onerror="window.__pwned=1"> [x](javascript:window.__pwned=1)'} onChange={() => {}} />);
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(container.innerHTML).not.toMatch(/onerror|javascript:/);
    expect((window as { __pwned?: unknown }).__pwned).toBeUndefined();
  });
});

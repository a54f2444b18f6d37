// The reference panel: the chosen document as blocks, search with its count, pins shared with
// the strip, and a document whose load finishes after another was chosen.
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type * as Docs from './referenceDocs';
import type * as Panel from './ReferencePanel';
import type * as Strip from './PinnedStrip';
import type * as PinsHook from './useReferencePins';

afterEach(() => {
  vi.doUnmock('./referenceDocs');
  vi.restoreAllMocks();
  localStorage.clear();
});

const DOCS = [
  { source: '/files/cv.md', label: 'cv.md', origin: 'upload' as const, chunks: 2, createdAt: 2 },
  { source: 'research:acme', label: 'Acme brief', origin: 'research' as const, chunks: 1, createdAt: 1 },
];

async function mount(load: (source: string) => Promise<string>) {
  vi.resetModules();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.doMock('./referenceDocs', async (orig) => ({ ...(await orig<typeof Docs>()), listReferenceDocs: vi.fn(async () => DOCS), loadReferenceDoc: vi.fn(load) }));
  const { ReferencePanel } = (await import('./ReferencePanel')) as typeof Panel;
  const { PinnedStrip } = (await import('./PinnedStrip')) as typeof Strip;
  const { useReferencePins } = (await import('./useReferencePins')) as typeof PinsHook;
  function Both() {
    const [pins, onPinsChange] = useReferencePins();
    return (
      <>
        <PinnedStrip pins={pins} onPinsChange={onPinsChange} />
        <ReferencePanel wide={false} onToggleWide={() => {}} onClose={() => {}} pins={pins} onPinsChange={onPinsChange} />
      </>
    );
  }
  render(<Both />);
  return userEvent.setup();
}

describe('the reference panel', () => {
  it('reads the first document, searches it and pins its lines into the strip', async () => {
    const user = await mount(async (source) =>
      source === DOCS[0]!.source ? '# Jane\n\nLed the API gateway rewrite.\n\n## Skills\n- Go\n- api design' : 'Acme sells widgets.',
    );
    expect(await screen.findByText('Led the API gateway rewrite.')).toBeInTheDocument();
    expect(screen.getByText('5 lines · read-only')).toBeInTheDocument();
    expect(localStorage.getItem('reference_last_doc_v1')).toBe('/files/cv.md');
    // Two headings: a row of them.
    expect(
      within(screen.getByRole('group', { name: 'Headings' }))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Jane', 'Skills']);

    await user.type(screen.getByRole('textbox', { name: 'Find in file…' }), 'a api');
    expect(screen.getByText('2 of 5 lines')).toBeInTheDocument();
    expect(screen.queryByRole('group', { name: 'Headings' })).toBeNull();
    expect(screen.getAllByText((_, el) => el?.tagName === 'MARK' && /api/i.test(el.textContent ?? '')).length).toBeGreaterThan(0);

    const pins = screen.getAllByRole('button', { name: 'Pin line' });
    await user.click(pins[0]!);
    await user.click(pins[1]!);
    const strip = screen.getByTestId('pinned-strip');
    expect(
      within(strip)
        .getAllByTestId('pinned-chip')
        .map((c) => c.textContent),
    ).toEqual(['Led the API gateway rewrite.', 'api design']);
    const chip = within(strip).getAllByTitle('cv.md, click to expand')[0]!;
    await user.click(chip);
    expect(chip).toHaveAttribute('title', 'cv.md, click to collapse');
    expect(chip).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getAllByRole('button', { name: 'Unpin line' })).toHaveLength(2);
    // Unpinned from the strip: the panel's button is "Pin line" again.
    await user.click(within(strip).getAllByRole('button', { name: 'Unpin' })[0]!);
    expect(screen.getAllByRole('button', { name: 'Unpin line' })).toHaveLength(1);
    await user.click(within(screen.getByTestId('pinned-strip')).getByRole('button', { name: 'Unpin' }));
    expect(screen.queryByTestId('pinned-strip')).toBeNull();

    await user.clear(screen.getByRole('textbox', { name: 'Find in file…' }));
    await user.type(screen.getByRole('textbox', { name: 'Find in file…' }), 'kotlin');
    expect(screen.getByText('Nothing matches “kotlin”.')).toBeInTheDocument();
  });

  it('drops a load that finishes after another document was chosen', async () => {
    let finishFirst: (text: string) => void = () => {};
    const user = await mount((source) => (source === DOCS[0]!.source ? new Promise<string>((r) => (finishFirst = r)) : Promise.resolve('Acme sells widgets.')));
    const chooser = await screen.findByRole('combobox', { name: 'Choose a file' });
    await user.selectOptions(chooser, 'research:acme');
    expect(await screen.findByText('Acme sells widgets.')).toBeInTheDocument();
    act(() => finishFirst('# The old résumé\n\nStale text.'));
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByText('Stale text.')).toBeNull();
    expect(screen.getByText('Acme sells widgets.')).toBeInTheDocument();
    expect(localStorage.getItem('reference_last_doc_v1')).toBe('research:acme');
  });

  it('reads the open document again on "Reload files"', async () => {
    let text = '# Jane\n\nLed the API gateway rewrite.';
    const user = await mount(async () => text);
    expect(await screen.findByText('Led the API gateway rewrite.')).toBeInTheDocument();
    text = '# Jane\n\nLed the billing migration.\n\n- Go';
    await user.click(screen.getByRole('button', { name: 'Reload files' }));
    expect(await screen.findByText('Led the billing migration.')).toBeInTheDocument();
    expect(screen.queryByText('Led the API gateway rewrite.')).toBeNull();
    expect(screen.getByText('3 lines · read-only')).toBeInTheDocument();
    expect(screen.getByRole('combobox', { name: 'Choose a file' })).toHaveValue('/files/cv.md');
  });

  it('says when a document cannot be opened', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await mount(async () => {
      throw new Error('gone');
    });
    expect(await screen.findByText("Couldn't open that file.")).toBeInTheDocument();
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Failed to load reference doc:', expect.any(Error)));
  });
});

// The files page's upload in a dashboard window: one upload at a time, whichever of its buttons
// is pressed, from the file chooser's opening until the last file is read.
import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderPage } from '../test/renderPage';

afterEach(() => {
  vi.restoreAllMocks();
});

function held<T>() {
  let release: (value: T) => void = () => {};
  const promise = new Promise<T>((r) => (release = r));
  return { promise, release };
}

describe('uploading files', () => {
  it("takes no second upload while one runs, from the empty page's button or the header's", async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const chooser = held<string[]>();
    const reading = held<string>();
    const chosen: unknown[] = [];
    const { user } = await renderPage({
      label: 'dashboard',
      signedInAs: 'ada@example.com',
      path: '/memory',
      commands: {
        'plugin:dialog|open': (args) => {
          chosen.push(args);
          return chosen.length === 1 ? chooser.promise : ['/docs/second.md'];
        },
        read_file_text: () => reading.promise,
      },
    });
    const empty = await screen.findByTestId('files-empty', {}, { timeout: 10_000 });
    const fromEmpty = within(empty).getByRole('button', { name: 'Upload files' });
    const fromHeader = screen.getAllByRole('button', { name: 'Upload files' }).find((b) => !empty.contains(b))!;

    // While the chooser is open.
    await user.click(fromEmpty);
    await waitFor(() => expect(chosen).toHaveLength(1));
    await user.click(fromHeader);
    await user.click(fromEmpty);
    expect(chosen).toHaveLength(1);

    // While the chosen file is read.
    chooser.release(['/docs/notes.md']);
    expect(await screen.findByText('Adding 1 file…')).toBeInTheDocument();
    expect(fromEmpty).toBeDisabled();
    expect(fromHeader).toBeDisabled();
    await user.click(fromEmpty);
    expect(chosen).toHaveLength(1);

    reading.release('Notes about the launch.');
    await waitFor(() => expect(screen.queryByText('Adding 1 file…')).toBeNull(), { timeout: 10_000 });
    await waitFor(() => expect(screen.getAllByRole('button', { name: 'Upload files' })[0]).toBeEnabled());
  });
});

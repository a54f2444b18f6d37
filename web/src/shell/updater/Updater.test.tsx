// The update control in the overlay bar, over the fake page API: the check, the card, the
// download's progress, the restart, failures, and a card that only its button closes while busy.
import { act, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UpdaterProgress } from '../../bridge';
import type { CommandHandlers, FakePageApi } from '../../bridge/testing/fakePageApi';
import { renderPage } from '../../test/renderPage';

const UPDATE = { version: '1.2.0', currentVersion: '1.1.12', body: 'Faster **start**', date: null };

const BAR: CommandHandlers = {
  set_window_height: () => null,
  update_shortcuts: () => null,
  'plugin:window|scale_factor': () => 1,
};

// A download the test finishes by hand.
function controlledInstall() {
  let finish!: (error?: string) => void;
  const handler = () =>
    new Promise<null>((resolve, reject) => {
      finish = (error) => (error ? reject(error) : resolve(null));
    });
  return { handler, finish: (error?: string) => finish(error) };
}

async function bar(commands: CommandHandlers) {
  const page = await renderPage({ label: 'main', path: '/', signedInAs: 'ada@example.com', commands: { ...BAR, ...commands } });
  await screen.findByTestId('overlay-bar');
  return page;
}

const progress = (api: FakePageApi, event: UpdaterProgress) => act(() => api.deliver('updater-progress', event));

afterEach(() => vi.restoreAllMocks());

describe('the update control', () => {
  it('is not in the bar when there is nothing newer, nor after a failed check', async () => {
    const first = await bar({ 'plugin:updater|check': () => null });
    await waitFor(() => expect(first.api.callsOf('plugin:updater|check')).toHaveLength(1));
    expect(screen.queryByTestId('updater-control')).toBeNull();
    first.unmount();

    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await bar({
      'plugin:updater|check': () => {
        throw 'Failed to check for updates: the update server answered 404 Not Found';
      },
    });
    await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to check for updates:', 'Failed to check for updates: the update server answered 404 Not Found'));
    expect(screen.queryByTestId('updater-control')).toBeNull();
  });

  it('opens its card by itself, downloads with a percentage, installs, and restarts two seconds later', async () => {
    const install = controlledInstall();
    const { api, user } = await bar({
      'plugin:updater|check': () => UPDATE,
      'plugin:updater|download_and_install': install.handler,
      'plugin:updater|restart': () => null,
    });
    const card = await screen.findByTestId('updater-card');
    expect(api.callsOf('plugin:updater|check')).toHaveLength(1); // once, however often the bar mounts
    expect(card).toHaveTextContent('A new version of Tavelin is available');
    expect(card).toHaveTextContent('Version 1.2.0 is ready — install it now to get the latest fixes and features.');
    expect(await within(card).findByText('start')).toBeInTheDocument(); // the notes as Markdown
    expect(screen.getByRole('button', { name: 'Update available: 1.2.0' })).toBe(screen.getByTestId('updater-control'));
    await waitFor(() => expect(api.callsOf('set_window_height').at(-1)).toEqual({ height: 675, resetWidth: false }));

    const action = within(card).getByTestId('updater-action');
    await user.click(action);
    await waitFor(() => expect(api.listenerCount('updater-progress')).toBe(1));
    progress(api, { event: 'Started', data: { contentLength: 3_000_000 } });
    expect(action).toHaveTextContent('Downloading... 0%');
    expect(action).toBeDisabled();
    progress(api, { event: 'Progress', data: { chunkLength: 1_000_000 } });
    expect(action).toHaveTextContent('Downloading... 33%');
    progress(api, { event: 'Progress', data: { chunkLength: 1_000_000 } });
    expect(action).toHaveTextContent('Downloading... 67%');
    progress(api, { event: 'Progress', data: { chunkLength: 1_000_000 } });
    progress(api, { event: 'Finished' });
    expect(action).toHaveTextContent('Installing...');

    await act(async () => install.finish());
    expect(action).toHaveTextContent('Ready - Restarting...');
    expect(api.listenerCount('updater-progress')).toBe(0);
    expect(api.callsOf('plugin:updater|restart')).toHaveLength(0);
    await waitFor(() => expect(api.callsOf('plugin:updater|restart')).toHaveLength(1), { timeout: 4000 });
  });

  it('keeps the card open against outside clicks and Escape while installing; its button still closes it', async () => {
    const install = controlledInstall();
    const { api, user } = await bar({
      'plugin:updater|check': () => UPDATE,
      'plugin:updater|download_and_install': install.handler,
    });
    const card = await screen.findByTestId('updater-card');
    await user.click(within(card).getByTestId('updater-action'));
    await waitFor(() => expect(api.listenerCount('updater-progress')).toBe(1));
    progress(api, { event: 'Finished' });

    await user.keyboard('{Escape}');
    await user.click(document.body);
    expect(screen.getByTestId('updater-card')).toBeInTheDocument();
    await user.click(screen.getByTestId('updater-control'));
    await waitFor(() => expect(screen.queryByTestId('updater-card')).toBeNull());
    await waitFor(() => expect(api.callsOf('set_window_height').at(-1)).toEqual({ height: 99, resetWidth: true }));
    await act(async () => install.finish());
  });

  it('after a failed download it offers the download again, and Escape closes the card once nothing runs', async () => {
    const install = controlledInstall();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { api, user } = await bar({
      'plugin:updater|check': () => UPDATE,
      'plugin:updater|download_and_install': install.handler,
    });
    const card = await screen.findByTestId('updater-card');
    await user.click(within(card).getByTestId('updater-action'));
    await waitFor(() => expect(api.listenerCount('updater-progress')).toBe(1));
    await act(async () => install.finish("Failed to verify update: the update's signature does not match the downloaded file"));

    const action = within(card).getByTestId('updater-action');
    expect(error).toHaveBeenCalledWith('Failed to download/install update:', "Failed to verify update: the update's signature does not match the downloaded file");
    expect(action).toHaveTextContent('Download & Install Update');
    expect(action).toBeEnabled();
    expect(action.className).toMatch(/danger/);
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByTestId('updater-card')).toBeNull());
  });
});

import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ShortcutsConfig } from '../../bridge';
import type { CommandHandlers } from '../../bridge/testing/fakePageApi';
import { findHeading, renderPage } from '../../test/renderPage';

const storedKey = (action: string) => (JSON.parse(localStorage.getItem('shortcuts') ?? '{"bindings":{}}') as ShortcutsConfig).bindings[action];

// The back end's accelerator parser, as far as the page can tell: a key must be there.
const acceleratorHasKey = ({ key }: { key: string }) => !key.split('+').every((p) => ['ctrl', 'alt', 'shift', 'cmd'].includes(p));

async function shortcutsPage(commands: CommandHandlers = {}) {
  const page = await renderPage({
    label: 'dashboard',
    signedInAs: 'ada@example.com',
    path: '/shortcuts',
    commands: { update_shortcuts: () => null, validate_shortcut_key: acceleratorHasKey, ...commands },
  });
  await findHeading('Cursor & Keyboard Shortcuts');
  return page;
}

function press(key: string, mods: { ctrlKey?: boolean; altKey?: boolean; shiftKey?: boolean } = {}) {
  act(() => {
    fireEvent.keyDown(window, { key, ...mods });
  });
}

const sentBindings = (api: { callsOf(c: string): Array<Record<string, unknown>> }) => (api.callsOf('update_shortcuts').at(-1)!.config as ShortcutsConfig).bindings;

afterEach(() => vi.restoreAllMocks());

describe('the shortcuts page', () => {
  it('shows every action with its key, and sends the whole table when one is switched off', async () => {
    const { api, user } = await shortcutsPage();
    const cards = screen.getAllByTestId(/^shortcut-/);
    expect(cards).toHaveLength(7);
    expect(within(screen.getByTestId('shortcut-toggle_dashboard')).getByText('Ctrl + Shift + D')).toBeInTheDocument();
    expect(within(screen.getByTestId('shortcut-move_window')).getByText('Ctrl + (← ↑ ↓ →)')).toBeInTheDocument();
    const cursor = screen.getByRole('combobox', { name: 'Cursor' });
    expect(within(cursor).getByRole('option', { name: 'Invisible (Not supported on Linux)' })).toBeDisabled();
    // The current choice is one Linux supports, not the disabled one.
    expect(cursor).toHaveValue('default');

    await user.click(within(screen.getByTestId('shortcut-screenshot')).getByRole('switch', { name: 'Screenshot' }));
    expect(storedKey('screenshot')).toEqual({ action: 'screenshot', key: 'ctrl+shift+s', enabled: false });
    await waitFor(() => expect(sentBindings(api).screenshot).toEqual({ action: 'screenshot', key: 'ctrl+shift+s', enabled: false }));
    expect(Object.keys(sentBindings(api))).toHaveLength(7);
    expect(screen.getByTestId('shortcut-screenshot')).toHaveAttribute('data-enabled', 'false');
  });

  it('records a new key, checks it with the back end, stores it and sends it', async () => {
    const { api, user } = await shortcutsPage();
    await user.click(within(screen.getByTestId('shortcut-screenshot')).getByRole('button', { name: 'Change' }));
    const recorder = screen.getByTestId('recorder-screenshot');
    expect(within(recorder).getByTestId('recorded-key')).toHaveTextContent('Waiting for keys...');
    expect(recorder).toHaveTextContent('Press a key combination now (e.g., Cmd+Shift+K)');

    press('Control', { ctrlKey: true });
    expect(within(recorder).getByRole('alert')).toHaveTextContent('Must include at least one modifier (Cmd/Ctrl/Alt/Shift) and one key');
    press('k', { ctrlKey: true, altKey: true });
    expect(within(recorder).getByTestId('recorded-key')).toHaveTextContent('Ctrl + Alt + K');
    expect(recorder).toHaveTextContent('Shortcut captured! Click "Save" to apply.');

    await user.click(within(recorder).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByTestId('recorder-screenshot')).toBeNull());
    expect(api.callsOf('validate_shortcut_key')).toEqual([{ key: 'ctrl+alt+k' }]);
    expect(storedKey('screenshot')).toEqual({ action: 'screenshot', key: 'ctrl+alt+k', enabled: true });
    expect(sentBindings(api).screenshot!.key).toBe('ctrl+alt+k');
    expect(within(screen.getByTestId('shortcut-screenshot')).getByText('Ctrl + Alt + K')).toBeInTheDocument();
  });

  it('refuses a key another enabled action uses, and one the back end does not support', async () => {
    localStorage.setItem('shortcuts', JSON.stringify({ bindings: { focus_input: { action: 'focus_input', key: 'ctrl+shift+k', enabled: false } }, customActions: [] }));
    const { api, user } = await shortcutsPage();
    await user.click(within(screen.getByTestId('shortcut-screenshot')).getByRole('button', { name: 'Change' }));
    const recorder = () => screen.getByTestId('recorder-screenshot');

    press('D', { ctrlKey: true, shiftKey: true });
    await user.click(within(recorder()).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Shortcut "ctrl+shift+d" is already used by: Toggle Dashboard')).toBeInTheDocument();
    expect(recorder()).toBeInTheDocument();
    expect(api.callsOf('update_shortcuts')).toHaveLength(0);

    // Shift and Alt pass the page's own check; the back end finds no key in them.
    press('Alt', { altKey: true, shiftKey: true });
    await user.click(within(recorder()).getByRole('button', { name: 'Save' }));
    expect(await within(recorder()).findByText('This shortcut combination is not supported')).toBeInTheDocument();

    // The same key as a disabled action is no conflict.
    press('K', { ctrlKey: true, shiftKey: true });
    await user.click(within(recorder()).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(storedKey('screenshot')?.key).toBe('ctrl+shift+k'));

    // The move modifier takes no arrow key.
    await user.click(within(screen.getByTestId('shortcut-move_window')).getByRole('button', { name: 'Change' }));
    const move = screen.getByTestId('recorder-move_window');
    press('ArrowLeft', { ctrlKey: true });
    expect(within(move).getByRole('alert')).toHaveTextContent('Arrow keys are automatic for Move Window. Only set modifiers.');
    expect(within(move).getByTestId('recorded-key')).toHaveTextContent('Waiting for keys...');
    expect(within(move).getByRole('button', { name: 'Save' })).toBeDisabled();
    await user.click(within(move).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByTestId('recorder-move_window')).toBeNull();
  });

  it('shows a failed send, keeps the stored table ahead of it, and resets to the defaults', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    let refuse = true;
    const { api, user } = await shortcutsPage({
      update_shortcuts: () => {
        if (refuse) throw 'Some shortcuts could not be registered: screenshot (ctrl+shift+s) - already taken';
        return null;
      },
    });
    await user.click(within(screen.getByTestId('shortcut-toggle_window')).getByRole('switch'));
    expect(await screen.findByText('Failed to apply shortcuts: Some shortcuts could not be registered: screenshot (ctrl+shift+s) - already taken')).toBeInTheDocument();
    expect(error).toHaveBeenCalledWith('Failed to apply shortcuts:', expect.any(String));
    expect(storedKey('toggle_window')?.enabled).toBe(false);

    refuse = false;
    await user.click(screen.getByRole('button', { name: 'Reset' }));
    await waitFor(() => expect(storedKey('toggle_window')?.enabled).toBe(true));
    await waitFor(() => expect(screen.queryByText(/Failed to apply shortcuts/)).toBeNull());
    expect(sentBindings(api).toggle_window).toEqual({ action: 'toggle_window', key: 'ctrl+backslash', enabled: true });
  });
});

import { screen, waitFor, within, fireEvent } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { findHeading, renderPage } from '../../test/renderPage';

const SIGNED_IN = { label: 'dashboard', signedInAs: 'ada@example.com', path: '/settings' } as const;

describe('the settings page', () => {
  it('applies the window settings through the back end as they change', async () => {
    const { api, user } = await renderPage(SIGNED_IN);
    await findHeading('Settings');
    const callsOf = (cmd: string) => api.callsOf(cmd);

    await user.click(screen.getByRole('switch', { name: 'Toggle Privacy Mode' }));
    await waitFor(() => expect(callsOf('set_window_content_protected')).toContainEqual({ protected: true }));
    expect(screen.getByText('Turn off Privacy Mode')).toBeInTheDocument();
    // On Linux the mode keeps the windows out of Tavelin's own screenshots, nothing more.
    expect(screen.getByText(/^Keeps Tavelin's windows out of Tavelin's own screenshots\. Screen sharing and recording programs can still see them/)).toBeInTheDocument();
    expect(screen.queryByText(/out of screen captures and shares/)).toBeNull();

    await user.click(screen.getByRole('switch', { name: 'Always On Top' }));
    await waitFor(() => expect(callsOf('set_always_on_top')).toContainEqual({ enabled: false }));
    expect(screen.getByText('Enable Always On Top')).toBeInTheDocument();
    expect(screen.getByText('Window behaves like normal applications')).toBeInTheDocument();

    await user.click(screen.getByRole('switch', { name: 'Open on Start' }));
    await waitFor(() => expect(api.calls.some((c) => c.cmd === 'plugin:autostart|disable')).toBe(true));
    expect(screen.getByText('Tavelin will not launch automatically')).toBeInTheDocument();
    expect(JSON.parse(localStorage.getItem('customizable')!)).toMatchObject({
      privacyMode: { isEnabled: true },
      alwaysOnTop: { isEnabled: false },
      autostart: { isEnabled: false },
    });

    fireEvent.change(screen.getByRole('slider', { name: 'Window Transparency' }), { target: { value: '95' } });
    expect(localStorage.getItem('transparency')).toBe('95');
    expect(screen.getByTestId('click-through-line')).toHaveTextContent('Click-through enabled.');
  });

  it('follows the synchronisation engine and starts a run on request', async () => {
    let failing = true;
    const { backend, user } = await renderPage(SIGNED_IN);
    backend.functions.set('sync', () =>
      failing
        ? new Response('store offline', { status: 503 })
        : new Response(JSON.stringify({ serverTimestamp: Date.now(), changes: {}, complete: true }), {
            status: 200,
            headers: { 'Content-Type': 'application/json' },
          }),
    );
    await findHeading('Settings');
    const card = within(screen.getByTestId('sync-status'));
    const syncNow = card.getByRole('button', { name: 'Sync now' });
    await waitFor(() => expect(syncNow).toBeEnabled());
    await user.click(syncNow);
    expect(await card.findByText('Sync failed, will retry automatically')).toBeInTheDocument();
    expect(card.getByText(/Backend sync error 503/)).toBeInTheDocument();

    failing = false;
    await user.click(syncNow);
    expect(await card.findByText('Last synced a few seconds ago')).toBeInTheDocument();
  });

  it('deletes the account only after the typed confirmation, and signs out without a last synchronisation', async () => {
    const { backend, user } = await renderPage(SIGNED_IN);
    await findHeading('Settings');
    const deleted: string[] = [];
    backend.functions.set('account-delete', (request, userId) => {
      deleted.push(`${userId} ${String(request.body)}`);
      return new Response('{}', { status: 200, headers: { 'Content-Type': 'application/json' } });
    });
    const hooks = await import('../../backend');
    const runSync = vi.fn(async () => {});
    hooks.setSessionHooks({ runSync });

    await user.click(within(screen.getByTestId('delete-account')).getByRole('button', { name: 'Delete my account' }));
    const dialog = await screen.findByRole('dialog', { name: 'Delete your account' });
    expect(dialog).toHaveTextContent('ada@example.com');
    const field = within(dialog).getByRole('textbox', { name: 'Type DELETE to confirm' });
    const confirm = within(dialog).getByRole('button', { name: 'Delete my account' });
    await user.type(field, 'delete');
    expect(confirm).toBeDisabled();
    await user.clear(field);
    await user.type(field, 'DELETE');
    expect(confirm).toBeEnabled();
    await user.click(confirm);

    await waitFor(() => expect(deleted).toEqual(['user-1 {}']));
    await waitFor(() => expect(backend.calls('/auth/v1/logout')).toHaveLength(1));
    expect(runSync).not.toHaveBeenCalled();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('keeps the dialog open with the failure, and clears the field on cancel', async () => {
    const { backend, user } = await renderPage(SIGNED_IN);
    await findHeading('Settings');
    backend.functions.set('account-delete', () => new Response('try later', { status: 503 }));
    await user.click(within(screen.getByTestId('delete-account')).getByRole('button', { name: 'Delete my account' }));
    const dialog = await screen.findByRole('dialog');
    await user.type(within(dialog).getByRole('textbox'), 'DELETE');
    await user.click(within(dialog).getByRole('button', { name: 'Delete my account' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('Account delete error 503: try later');
    expect(backend.calls('/auth/v1/logout')).toHaveLength(0);

    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await user.click(within(screen.getByTestId('delete-account')).getByRole('button', { name: 'Delete my account' }));
    expect(within(await screen.findByRole('dialog')).getByRole('textbox')).toHaveValue('');
  });
});

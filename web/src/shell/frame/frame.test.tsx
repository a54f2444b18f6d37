import { act, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { findHeading, renderPage } from '../../test/renderPage';
import type * as Home from '../../home/HomePage';

const SIGNED_IN = { label: 'dashboard', signedInAs: 'ada@example.com' } as const;

function setInnerSize(width: number, height: number) {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
  Object.defineProperty(window, 'innerHeight', { configurable: true, value: height });
}

afterEach(() => setInnerSize(1024, 768));

describe('the dashboard frame', () => {
  it('lists the menu with the version and marks the current page', async () => {
    await renderPage({ ...SIGNED_IN, path: '/chats/view/c1' });
    const nav = await screen.findByTestId('sidebar');
    await waitFor(() => expect(within(nav).getByTestId('sidebar-version')).toHaveTextContent('(v1.1.12)'));
    const groups = within(nav)
      .getAllByRole('heading', { level: 2 })
      .map((h) => h.textContent);
    expect(groups).toEqual(['Home', 'Context', 'Capture & output', 'System']);
    expect(within(nav).getByRole('link', { name: 'Recaps' })).toHaveAttribute('aria-current', 'page');
    expect(within(nav).getByRole('link', { name: 'Dashboard' })).not.toHaveAttribute('aria-current');
  });

  it('shows setup alerts until profile, persona and files exist', async () => {
    const { sql } = await renderPage({ ...SIGNED_IN, path: '/dashboard' });
    const nav = await screen.findByTestId('sidebar');
    await waitFor(() => expect(nav.querySelector('[data-alert="files"]')).not.toBeNull());
    expect(nav.querySelector('[data-alert="profile"]')).not.toBeNull();
    expect(nav.querySelector('[data-alert="personas"]')).not.toBeNull();

    // Another window fills in the profile and picks a persona; a file is uploaded.
    localStorage.setItem('user_profile', 'I build compilers.');
    localStorage.setItem('selected_system_prompt_id', '3');
    sql.db.prepare("INSERT INTO memories (id, kind, content, created_at) VALUES ('m1', 'file', 'cv', 1)").run();
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'user_profile' }));
    });
    await waitFor(() => expect(nav.querySelector('[data-alert]')).toBeNull());
  });

  it('keeps the files alert as it was when counting fails', async () => {
    const { api } = await renderPage({ ...SIGNED_IN, path: '/dashboard' });
    const nav = await screen.findByTestId('sidebar');
    await waitFor(() => expect(nav.querySelector('[data-alert="files"]')).not.toBeNull());
    api.handle('plugin:sql|select', () => {
      throw 'database is locked';
    });
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await new Promise((r) => setTimeout(r, 20));
    expect(nav.querySelector('[data-alert="files"]')).not.toBeNull();
  });

  it('raises a dashboard left at an old height, once', async () => {
    setInnerSize(1200, 905);
    const { api } = await renderPage({ ...SIGNED_IN, path: '/dashboard' });
    await screen.findByTestId('sidebar');
    await waitFor(() => expect(api.callsOf('set_window_size')).toEqual([{ width: 1200, height: 1010 }]));
  });

  it.each([
    ['dashboard', 950],
    ['main', 905],
  ])('leaves the %s window at %i alone', async (label, height) => {
    setInnerSize(1200, height);
    const { api } = await renderPage({ label, signedInAs: 'ada@example.com', path: '/dashboard' });
    await screen.findByTestId('sidebar');
    await new Promise((r) => setTimeout(r, 50));
    expect(api.callsOf('set_window_size')).toEqual([]);
  });

  it('shows the account face and signs out from its menu', async () => {
    const { user } = await renderPage({ ...SIGNED_IN, path: '/dashboard' });
    const face = await screen.findByTestId('account-button');
    expect(face).toHaveTextContent('AD');
    await user.click(face);
    await user.click(await screen.findByRole('menuitem', { name: 'Sign out' }));
    expect(await screen.findByTestId('login-page')).toHaveAttribute('data-next', '/dashboard');
  });

  it('opens the page in the browser, and says so when it cannot', async () => {
    const { api, user } = await renderPage({
      ...SIGNED_IN,
      path: '/personas',
      commands: {
        'plugin:opener|open_url': () => {
          throw 'no browser';
        },
      },
    });
    await user.click(await screen.findByRole('button', { name: 'Open in browser' }));
    expect(api.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://app.tavelin.invalid/personas' }]);
    expect(await screen.findByText("Couldn't open your browser")).toBeInTheDocument();
    expect(screen.getByText('https://app.tavelin.invalid/personas')).toBeInTheDocument();
  });

  it('quits from the footer and starts a bug report', async () => {
    const { api, user } = await renderPage({ ...SIGNED_IN, path: '/dashboard', commands: { exit_app: () => null } });
    await user.click(await screen.findByRole('button', { name: 'Report a bug' }));
    expect(await findHeading('Report a bug')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Quit Tavelin' }));
    expect(api.callsOf('exit_app')).toEqual([{}]);
  });

  it('replaces a page that fails to render with the error page', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.doMock('../../home/HomePage', async (load) => {
      const real = await load<typeof Home>();
      return {
        ...real,
        HomePage: () => {
          throw new Error('the home page broke');
        },
      };
    });
    await renderPage({ ...SIGNED_IN, path: '/dashboard' });
    expect(await screen.findByTestId('error-full')).toHaveTextContent('the home page broke');
    expect(screen.getByRole('button', { name: 'Reload' })).toBeInTheDocument();
    vi.doUnmock('../../home/HomePage');
    error.mockRestore();
  });
});

import { screen, waitFor } from '@testing-library/react';
import { createMemoryRouter } from 'react-router';
import { describe, expect, it } from 'vitest';
import { DASHBOARD_START, PATHS } from '../../app';
import { buildRoutes } from '../routeTable';
import { DASHBOARD_PARTS } from './DashboardRoot';
import { findHeading, renderPage } from '../../test/renderPage';

describe('the root of each window', () => {
  it('shows the selection page alone in a selection window', async () => {
    await renderPage({ label: 'capture-overlay-2', path: '/chats' });
    expect(screen.getByTestId('selection-page')).toHaveAttribute('data-monitor-index', '2');
    expect(screen.queryByTestId('dashboard-frame')).toBeNull();
  });

  it('shows the overlay bar at "/" in the overlay window, once signed in', async () => {
    await renderPage({ label: 'main', path: '/', signedInAs: 'ada@example.com' });
    expect(await screen.findByTestId('overlay-bar')).toBeInTheDocument();
    expect(screen.queryByTestId('dashboard-frame')).toBeNull();
  });

  it('sends a signed-out visit to the sign-in page with the way back', async () => {
    await renderPage({ label: 'dashboard', path: '/personas?x=1' });
    expect(await screen.findByTestId('login-page')).toHaveAttribute('data-next', '/personas?x=1');
    expect(screen.queryByTestId('dashboard-frame')).toBeNull();
  });

  it('shows the frame and the routed page once signed in', async () => {
    await renderPage({ label: 'dashboard', path: '/personas', signedInAs: 'ada@example.com' });
    expect(await findHeading('Personas')).toBeInTheDocument();
    expect(screen.getByTestId('dashboard-frame')).toBeInTheDocument();
  });

  it('loads dashboard pages in the overlay window too, on demand', async () => {
    await renderPage({ label: 'main', path: '/memory', signedInAs: 'ada@example.com' });
    expect(await findHeading('Files')).toBeInTheDocument();
  });

  it('shows onboarding instead of the frame until it is done', async () => {
    await renderPage({ label: 'dashboard', path: '/chats', signedInAs: 'ada@example.com', onboarded: false });
    expect(await screen.findByTestId('onboarding')).toBeInTheDocument();
    expect(screen.queryByTestId('dashboard-frame')).toBeNull();
    screen.getByRole('button', { name: 'Skip, use defaults' }).click();
    await waitFor(() => expect(screen.getByTestId('dashboard-frame')).toBeInTheDocument());
  });

  it("starts the dashboard at the page it opens at in the router's first render, every other page once its chunk is in", async () => {
    const at = (path: string) => createMemoryRouter(buildRoutes(DASHBOARD_PARTS), { initialEntries: [path] });
    const start = at(DASHBOARD_START);
    expect(start.state.initialized).toBe(true);
    expect(start.state.matches.at(-1)?.route.path).toBe(DASHBOARD_START);
    const other = at(PATHS.personas);
    expect(other.state.initialized).toBe(false);
    await waitFor(() => expect(other.state.initialized).toBe(true));
    expect(other.state.matches.at(-1)?.route.path).toBe(PATHS.personas);
    start.dispose();
    other.dispose();
  });

  it('answers an unknown address with the not-found page', async () => {
    await renderPage({ label: 'dashboard', path: '/no/such/page' });
    expect(await screen.findByTestId('not-found')).toBeInTheDocument();
  });
});

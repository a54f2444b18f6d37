// What the panel says privacy mode does. On Linux the mode keeps the window out of Tavelin's own
// screenshots only; no text may promise that screen shares leave it out.
import { screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CommandHandlers } from '../../bridge/testing/fakePageApi';
import { renderPage } from '../../test/renderPage';

const COMMANDS: CommandHandlers = {
  set_window_height: () => null,
  set_window_size: () => null,
  update_shortcuts: () => null,
  check_system_audio_access: () => true,
  start_system_audio_capture: () => null,
  stop_system_audio_capture: () => null,
  update_vad_config: () => null,
  'plugin:window|scale_factor': () => 1,
  'plugin:window|inner_size': () => ({ width: 675, height: 760 }),
};

const PROMISE = /(hidden from|left out of|kept out of) screen shares/i;

async function panelWithQuickSettings(privacyOn: boolean) {
  localStorage.setItem(
    'customizable',
    JSON.stringify({ privacyMode: { isEnabled: privacyOn }, alwaysOnTop: { isEnabled: true }, autostart: { isEnabled: true }, cursor: { type: 'default' } }),
  );
  const page = await renderPage({
    label: 'main',
    path: '/',
    signedInAs: 'ada@example.com',
    commands: COMMANDS,
    prepare: async () => {
      (await import('../../ai/startPrompts')).startPrompts();
    },
  });
  await page.user.click(await screen.findByTestId('listen-toggle'));
  const toggle = await screen.findByTestId('panel-toggle');
  if (!screen.queryByTestId('copilot-panel')) await page.user.click(toggle);
  const panel = await screen.findByTestId('copilot-panel');
  await page.user.click(within(panel).getByRole('button', { name: 'Settings' }));
  return panel;
}

afterEach(() => vi.restoreAllMocks());

describe('privacy mode as the panel describes it', () => {
  it.each([true, false])('on Linux (privacy on: %s) it names what the mode does there', async (on) => {
    const panel = await panelWithQuickSettings(on);
    const eye = within(panel).getByRole('button', { name: /^Privacy Mode/ });
    expect(eye.getAttribute('aria-label')).not.toMatch(PROMISE);
    expect(eye.getAttribute('aria-label')).toMatch(/Tavelin's screenshots/);
    expect(panel.textContent).not.toMatch(PROMISE);
    expect(within(panel).getByRole('switch', { name: "Keep out of Tavelin's screenshots" })).toHaveAttribute('aria-checked', String(on));
    if (on) expect(panel).toHaveTextContent('Screen sharing and recording programs can still see it');
  });

  it('keeps the promise where the system can keep it', async () => {
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue('MacIntel');
    const panel = await panelWithQuickSettings(true);
    expect(within(panel).getByRole('button', { name: /^Privacy Mode on. This window is hidden from screen shares/ })).toBeInTheDocument();
    expect(within(panel).getByRole('switch', { name: 'Hide from screen shares' })).toBeInTheDocument();
  });
});

// The overlay moves every native `title` out of the way, so the panel's icon buttons carry the
// overlay's own tooltip, or they show nothing at all on hover.
import { screen, waitFor, within } from '@testing-library/react';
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

afterEach(() => vi.restoreAllMocks());

describe("the panel's icon buttons", () => {
  it('each show their label in a tooltip of the overlay', async () => {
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
    if (!screen.queryByTestId('copilot-panel')) await page.user.click(await screen.findByTestId('panel-toggle'));
    const toolbar = await screen.findByTestId('panel-toolbar');
    // Native titles are moved aside shortly after the overlay starts.
    await waitFor(() => expect(document.documentElement).toHaveAttribute('data-titles-disabled', 'true'));

    const buttons = within(toolbar).getAllByRole('button');
    expect(buttons.map((b) => b.getAttribute('aria-label'))).toEqual(
      expect.arrayContaining(['Chat with data', 'Reference: your resume & notes', 'Mute mic', 'Attach image', 'Screenshot']),
    );
    for (const button of buttons) {
      const tip = button.closest('span')?.querySelector('[role="tooltip"]');
      expect(tip, `${button.getAttribute('aria-label')} has a tooltip`).toBeTruthy();
      expect(tip).toHaveTextContent(button.getAttribute('aria-label')!);
    }

    // The side bar's icons too: new conversation, each quick action, the quick settings.
    const rail = screen.getByRole('navigation', { name: 'Copilot' });
    const icons = within(rail).getAllByRole('button');
    expect(icons.map((b) => b.getAttribute('aria-label'))).toEqual(expect.arrayContaining(['New conversation', 'Recap', 'Visualize as diagram', 'Settings']));
    for (const button of icons) {
      const tip = button.closest('span')?.querySelector('[role="tooltip"]');
      expect(tip, `${button.getAttribute('aria-label')} has a tooltip`).toHaveTextContent(button.getAttribute('aria-label')!);
    }
  });
});

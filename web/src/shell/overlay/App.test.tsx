// The overlay bar as the overlay window shows it, over the fake page API.
import { act, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CommandHandlers } from '../../bridge/testing/fakePageApi';
import type { CopilotContext } from '../../copilot';
import { DB_URL } from '../../data/testing/sqlTestDatabase';
import { renderPage } from '../../test/renderPage';
import type { BarCopilotState, CopilotParts } from './testing/standInCopilot';

const COMMANDS: CommandHandlers = {
  set_window_height: () => null,
  update_shortcuts: () => null,
  open_dashboard: () => null,
  center_overlay: () => null,
  start_system_audio_capture: () => null,
  stop_system_audio_capture: () => null,
  start_mic_capture: () => null,
  stop_mic_capture: () => null,
  'plugin:window|scale_factor': () => 1,
};

// A copilot that is listening from the start, to see the bar's listening controls.
function listeningCopilot(): CopilotParts {
  return {
    useSystemAudio(_context: CopilotContext): BarCopilotState {
      const [micEnabled, setMicEnabled] = useState(true);
      const [isPopoverOpen, setIsPopoverOpen] = useState(false);
      return {
        capturing: true,
        micEnabled,
        setMicEnabled,
        isPopoverOpen,
        setIsPopoverOpen,
        setPanelDismissed: (d) => localStorage.setItem('panel_dismissed', String(d)),
      };
    },
    Control: () => <span data-testid="copilot-control" />,
    MicListener: () => <span data-testid="mic-listener" />,
  };
}

async function overlay(options: { signedIn?: boolean; copilot?: CopilotParts; commands?: CommandHandlers } = {}) {
  const page = await renderPage({
    label: 'main',
    path: '/',
    signedInAs: options.signedIn === false ? undefined : 'ada@example.com',
    commands: { ...COMMANDS, ...options.commands },
    // The bar takes the copilot's parts from its module; the stand-in loads with the page's modules.
    prepare: async () => {
      const { copilotWith, STAND_IN_COPILOT } = await import('./testing/standInCopilot');
      vi.doMock('../../copilot', options.copilot ? copilotWith(options.copilot) : copilotWith(STAND_IN_COPILOT));
    },
  });
  if (options.signedIn !== false) await screen.findByTestId('overlay-bar');
  return page;
}

afterEach(() => {
  vi.doUnmock('../../copilot');
  vi.restoreAllMocks();
});

describe('the overlay bar', () => {
  it('shows nothing and lets every click through until the user is signed in, and sends the shortcuts all the same', async () => {
    const { api } = await overlay({ signedIn: false });
    expect(await screen.findByTestId('overlay-empty')).toBeInTheDocument();
    expect(screen.queryByTestId('overlay-bar')).toBeNull();
    await waitFor(() => expect(api.callsOf('set_overlay_hit_regions')).toEqual([{ regions: [], forceAll: false }]));
    await waitFor(() => expect(api.callsOf('update_shortcuts')).toHaveLength(1));
    expect((api.callsOf('update_shortcuts')[0]!.config as { bindings: object }).bindings).toHaveProperty('toggle_dashboard');
  });

  it("offers settings, the updater's place and the drag handle while not listening", async () => {
    const { api, user } = await overlay();
    expect(screen.queryByTestId('panel-toggle')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Settings' }));
    await waitFor(() => expect(api.callsOf('open_dashboard')).toEqual([{}]));
    await user.dblClick(screen.getByTestId('drag-handle'));
    await waitFor(() => expect(api.callsOf('center_overlay')).toHaveLength(1));
    expect(screen.getByTestId('drag-handle')).toHaveAttribute('data-tavelin-drag-region', 'true');
  });

  it('while listening, grows to the panel height when the panel opens and back when it closes', async () => {
    const { api, user } = await overlay({ copilot: listeningCopilot() });
    expect(screen.getByTestId('copilot-control')).toBeInTheDocument();
    expect(screen.getByTestId('audio-visualizer')).toBeInTheDocument();
    expect(screen.getByTestId('mic-listener')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Settings' })).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Show transcript, response & tools' }));
    await waitFor(() => expect(api.callsOf('set_window_height')).toEqual([{ height: 675, resetWidth: false }]));
    expect(localStorage.getItem('panel_dismissed')).toBe('false');
    await user.click(screen.getByRole('button', { name: 'Hide details' }));
    await waitFor(() => expect(api.callsOf('set_window_height').at(-1)).toEqual({ height: 99, resetWidth: true }));
    expect(localStorage.getItem('panel_dismissed')).toBe('true');

    // Muting the microphone ends its listener.
    await user.click(screen.getByRole('button', { name: 'Microphone on. Click to mute' }));
    expect(screen.getByRole('button', { name: 'Microphone off. Click to also hear you' })).toBeInTheDocument();
    expect(screen.queryByTestId('mic-listener')).toBeNull();
  });

  it('listens with the stand-in copilot: system audio and the microphone start and stop', async () => {
    const { api, user } = await overlay();
    await user.click(screen.getByRole('button', { name: 'Start listening' }));
    await waitFor(() => expect(api.callsOf('start_system_audio_capture')).toEqual([{ vadConfig: null, deviceId: null }]));
    // Strict mode mounts the listener twice; each mount starts the microphone, each unmount stops it.
    await waitFor(() => expect(api.callsOf('start_mic_capture').at(-1)).toEqual({}));
    expect(screen.getByTestId('panel-toggle')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Listening. Click to stop' }));
    await waitFor(() => expect(api.callsOf('stop_mic_capture')).toHaveLength(api.callsOf('start_mic_capture').length));
    expect(api.callsOf('stop_system_audio_capture').length).toBeGreaterThanOrEqual(2);
    expect(screen.getByRole('button', { name: 'Start listening' })).toBeInTheDocument();
  });

  it('toggles listening from the system-audio shortcut', async () => {
    const { api } = await overlay();
    await waitFor(() => expect(api.listenerCount('toggle-system-audio')).toBe(1));
    act(() => api.deliver('toggle-system-audio', {}));
    await waitFor(() => expect(api.callsOf('start_system_audio_capture')).toHaveLength(1));
    expect(await screen.findByRole('button', { name: 'Listening. Click to stop' })).toBeInTheDocument();
  });

  it('shows a start failure on the listen control', async () => {
    const { user } = await overlay({
      commands: {
        start_system_audio_capture: () => {
          throw 'Capture already running';
        },
      },
    });
    await user.click(screen.getByRole('button', { name: 'Start listening' }));
    expect(await screen.findByRole('button', { name: 'Error: Capture already running' })).toBeInTheDocument();
  });

  it('moves the old conversation history into the database once', async () => {
    const legacy = [{ id: 'c1', title: 'Old call', messages: [{ id: 'm1', role: 'user', content: 'hello', timestamp: 5 }], createdAt: 1, updatedAt: 2 }];
    localStorage.setItem('chat_history', JSON.stringify(legacy));
    const { sql } = await overlay();
    await waitFor(() => expect(localStorage.getItem('chat_history_migrated_to_sqlite')).toBe('true'));
    const rows = (await sql.invoke('plugin:sql|select', { db: DB_URL, query: 'SELECT id, title FROM conversations' })) as unknown[];
    expect(rows).toEqual([{ id: 'c1', title: 'Old call' }]);
    expect(localStorage.getItem('chat_history')).toBeNull();
  });

  it('moves native titles aside so the web view shows none', async () => {
    document.documentElement.removeAttribute('data-titles-disabled');
    await overlay();
    const handle = screen.getByTestId('drag-handle');
    await waitFor(() => expect(handle).toHaveAttribute('data-original-title', 'Drag to move the panel. Double-click to re-center it'));
    expect(handle).not.toHaveAttribute('title');
    expect(document.documentElement).toHaveAttribute('data-titles-disabled', 'true');
    const late = document.createElement('span');
    late.title = 'late';
    document.body.appendChild(late);
    await waitFor(() => expect(late).toHaveAttribute('data-original-title', 'late'));
    late.remove();
  });

  it('logs the shortcuts the back end could not register', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { api } = await overlay();
    await waitFor(() => expect(api.listenerCount('shortcut-registration-error')).toBe(1));
    act(() =>
      api.deliver('shortcut-registration-error', [
        ['screenshot', 'ctrl+shift+s', 'taken'],
        ['', 'x', 'y'],
      ]),
    );
    expect(warn).toHaveBeenCalledWith('Some shortcuts could not be registered:', [{ action: 'screenshot', key: 'ctrl+shift+s', error: 'taken' }]);
  });
});

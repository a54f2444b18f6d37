// The listen control's access flow. On Linux there is no permission to grant: without a sound
// server the flow says so and how to start it; with one that has no output to record, it opens
// the sound settings and says when they cannot be opened. Elsewhere it is the system's flow.
import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CommandHandlers } from '../../bridge/testing/fakePageApi';
import { renderPage } from '../../test/renderPage';

const COMMANDS: CommandHandlers = {
  set_window_height: () => null,
  set_window_size: () => null,
  update_shortcuts: () => null,
  start_system_audio_capture: () => null,
  stop_system_audio_capture: () => null,
  update_vad_config: () => null,
  'plugin:window|scale_factor': () => 1,
  'plugin:window|inner_size': () => ({ width: 675, height: 760 }),
};

async function flowAfterListen(commands: CommandHandlers) {
  const page = await renderPage({
    label: 'main',
    path: '/',
    signedInAs: 'ada@example.com',
    commands: { ...COMMANDS, ...commands },
    prepare: async () => {
      (await import('../../ai/startPrompts')).startPrompts();
    },
  });
  await page.user.click(await screen.findByTestId('listen-toggle'));
  const flow = await screen.findByTestId('permission-flow');
  return { page, flow };
}

afterEach(() => vi.restoreAllMocks());

describe('getting access to the system audio', () => {
  it('without a sound server says so and how to start it, then starts listening once it answers', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let up = false;
    const { page, flow } = await flowAfterListen({
      check_system_audio_access: () => up,
      get_output_devices: () => {
        if (!up) throw 'Failed to get output devices: cannot connect to the sound server: Connection refused';
        return [];
      },
      request_system_audio_access: () => null,
    });
    await waitFor(() => expect(flow).toHaveAttribute('data-flow', 'unreachable'));
    const notice = within(flow).getByTestId('sound-server-notice');
    expect(notice).toHaveTextContent('The sound server is not reachable');
    expect(notice).toHaveTextContent("PulseAudio or PipeWire's Pulse service");
    expect(within(notice).getByText('systemctl --user start pipewire-pulse')).toBeInTheDocument();
    expect(notice).toHaveTextContent('cannot connect to the sound server: Connection refused');
    expect(within(flow).queryByRole('button', { name: /Grant Permission|Manual setup/ })).toBeNull();
    expect(flow).not.toHaveTextContent(/System Settings|Permission Required/);

    up = true;
    await page.user.click(within(flow).getByRole('button', { name: 'Check again' }));
    await waitFor(() => expect(page.api.callsOf('start_system_audio_capture')).toHaveLength(1), { timeout: 3000 });
    expect(page.api.callsOf('request_system_audio_access')).toHaveLength(0);
  });

  it('with a server that has no output to record, opens the sound settings and says when it cannot', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { page, flow } = await flowAfterListen({
      check_system_audio_access: () => false,
      get_output_devices: () => [],
      request_system_audio_access: () => {
        throw 'No sound settings program is installed';
      },
    });
    await waitFor(() => expect(flow).toHaveAttribute('data-flow', 'denied'));
    expect(flow).toHaveTextContent('The sound server has no output device whose sound Tavelin can record.');
    await page.user.click(within(flow).getByRole('button', { name: 'Manual setup' }));
    expect(flow).toHaveTextContent("Open your desktop's sound settings");
    expect(flow).not.toHaveTextContent(/Screen & System Audio Recording|System Settings/);

    await page.user.click(within(flow).getByRole('button', { name: 'Open Sound settings' }));
    expect(await within(flow).findByRole('alert')).toHaveTextContent('Could not open the sound settings: No sound settings program is installed');
    expect(page.api.callsOf('request_system_audio_access')).toHaveLength(1);
  });

  it("is the system's permission flow where access can be granted", async () => {
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue('MacIntel');
    const { page, flow } = await flowAfterListen({ check_system_audio_access: () => false, request_system_audio_access: () => null });
    await waitFor(() => expect(flow).toHaveAttribute('data-flow', 'denied'));
    expect(flow).toHaveTextContent('Permission Required');
    expect(flow).toHaveTextContent('Grant access to capture system audio');
    expect(page.api.callsOf('get_output_devices')).toHaveLength(0);
    await page.user.click(within(flow).getByRole('button', { name: 'Manual setup' }));
    expect(flow).toHaveTextContent('Search for "Screen & System Audio Recording"');
    await page.user.click(within(flow).getByRole('button', { name: 'Grant Permission' }));
    await waitFor(() => expect(flow).toHaveAttribute('data-flow', 'requesting'));
    expect(flow).toHaveTextContent('Enable Tavelin in System Settings (0/20)');
  });
});

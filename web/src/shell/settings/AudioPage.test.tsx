import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AudioDevice } from '../../bridge';
import type { CommandHandlers } from '../../bridge/testing/fakePageApi';
import { findHeading, renderPage } from '../../test/renderPage';

const INPUTS: AudioDevice[] = [
  { id: 'mic', name: 'Virtual_Mic', is_default: true },
  { id: 'usb', name: 'USB Mic', is_default: false },
];
const OUTPUTS: AudioDevice[] = [
  { id: 'speakers', name: 'Virtual_Speakers', is_default: true },
  { id: 'micsink', name: 'Mic_Feed', is_default: false },
];
const stored = () => JSON.parse(localStorage.getItem('selected_audio_devices') ?? 'null') as unknown;

async function audioPage(commands: CommandHandlers = {}) {
  const page = await renderPage({
    label: 'dashboard',
    signedInAs: 'ada@example.com',
    path: '/audio',
    commands: { get_input_devices: () => INPUTS, get_output_devices: () => OUTPUTS, open_sound_settings: () => null, ...commands },
  });
  await findHeading('Audio Settings');
  return page;
}

afterEach(() => vi.restoreAllMocks());

describe('the audio page', () => {
  it("lists the back end's devices by name and replaces a stored device that is gone, at once", async () => {
    localStorage.setItem('selected_audio_devices', JSON.stringify({ input: { id: 'gone', name: 'Old Mic' }, output: { id: 'micsink', name: 'Mic_Feed' } }));
    await audioPage();
    const mic = screen.getByRole('combobox', { name: 'Microphone' });
    await waitFor(() => expect(mic).toHaveDisplayValue('Virtual_Mic (Default)'));
    expect(
      within(mic)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Virtual_Mic (Default)', 'USB Mic']);
    expect(screen.getByRole('combobox', { name: 'System Audio' })).toHaveDisplayValue('Mic_Feed');
    expect(stored()).toEqual({ input: { id: 'mic', name: 'Virtual_Mic' }, output: { id: 'micsink', name: 'Mic_Feed' } });
  });

  it('stores a chosen device and says which one is used; refreshes the lists and opens the Sound settings', async () => {
    let outputs = OUTPUTS;
    const { api, user } = await audioPage({ get_output_devices: () => outputs });
    const mic = screen.getByRole('combobox', { name: 'Microphone' });
    await waitFor(() => expect(mic).toBeEnabled());
    await user.selectOptions(mic, 'USB Mic');
    expect(stored()).toMatchObject({ input: { id: 'usb', name: 'USB Mic' }, output: { id: 'speakers', name: 'Virtual_Speakers' } });
    expect(screen.getByRole('status')).toHaveTextContent('Microphone changed successfully! Using: USB Mic');

    outputs = [{ id: 'hdmi', name: 'HDMI', is_default: true }];
    await user.click(screen.getByRole('button', { name: 'Refresh output device list' }));
    await waitFor(() => expect(screen.getByRole('combobox', { name: 'System Audio' })).toHaveDisplayValue('HDMI (Default)'));
    expect(stored()).toMatchObject({ input: { id: 'usb' }, output: { id: 'hdmi', name: 'HDMI' } });

    await user.click(screen.getByRole('button', { name: 'Open Sound settings' }));
    await waitFor(() => expect(api.callsOf('open_sound_settings')).toHaveLength(1));
  });

  it('says how to get devices when none are listed, and logs a failed load', async () => {
    localStorage.setItem('selected_audio_devices', JSON.stringify({ input: { id: 'usb', name: 'USB Mic' }, output: { id: 'x', name: 'X' } }));
    await audioPage({ get_input_devices: () => [], get_output_devices: () => [] });
    await waitFor(() => expect(screen.getByRole('combobox', { name: 'Microphone' })).toHaveDisplayValue('No microphones found'));
    expect(screen.getByText(/Click the refresh button to load your microphone devices\./)).toBeInTheDocument();
    expect(screen.getByRole('combobox', { name: 'System Audio' })).toHaveDisplayValue('No output devices found');
    expect(stored()).toEqual({ input: { id: '', name: '' }, output: { id: '', name: '' } });

    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await audioPage({
      get_input_devices: () => {
        throw 'Failed to get input devices: the sound server is gone';
      },
    });
    await waitFor(() => expect(error).toHaveBeenCalledWith('Error loading audio devices:', 'Failed to get input devices: the sound server is gone'));
  });

  it('says that the sound server is not reachable and how to start it, and lists the devices once it answers', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem('selected_audio_devices', JSON.stringify({ input: { id: 'usb', name: 'USB Mic' }, output: { id: 'speakers', name: 'Virtual_Speakers' } }));
    let up = false;
    const refused = (side: string) => () => {
      if (!up) throw `Failed to get ${side} devices: cannot connect to the sound server: Connection refused`;
      return side === 'input' ? INPUTS : OUTPUTS;
    };
    const { user } = await audioPage({ get_input_devices: refused('input'), get_output_devices: refused('output') });

    const notice = await screen.findByTestId('sound-server-notice');
    expect(notice).toHaveTextContent('The sound server is not reachable');
    expect(notice).toHaveTextContent("PulseAudio or PipeWire's Pulse service");
    expect(within(notice).getByText('systemctl --user start pipewire-pulse')).toBeInTheDocument();
    expect(within(notice).getByText('pulseaudio --start')).toBeInTheDocument();
    expect(notice).toHaveTextContent('cannot connect to the sound server: Connection refused');
    expect(screen.getByRole('combobox', { name: 'Microphone' })).toHaveDisplayValue('Sound server not reachable');
    expect(screen.getByRole('combobox', { name: 'System Audio' })).toHaveDisplayValue('Sound server not reachable');
    expect(screen.queryByText(/No microphones found|No output devices found|Click the refresh button/)).toBeNull();
    // The choices are kept for when the server is back.
    expect(stored()).toEqual({ input: { id: 'usb', name: 'USB Mic' }, output: { id: 'speakers', name: 'Virtual_Speakers' } });

    up = true;
    await user.click(within(notice).getByRole('button', { name: 'Check again' }));
    await waitFor(() => expect(screen.getByRole('combobox', { name: 'Microphone' })).toHaveDisplayValue('USB Mic'));
    expect(screen.queryByTestId('sound-server-notice')).toBeNull();
  });
});

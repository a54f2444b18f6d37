// When the panel opens and closes by itself, over a sequence of engine states.
import { beforeEach, describe, expect, it } from 'vitest';
import { message } from '../testing/engineHost';
import { PanelVisibility } from './panelVisibility';
import { initialState, type StatePatch, type SystemAudioState } from './store';

let grown: number;
let panel: PanelVisibility;
let state: SystemAudioState;

function step(patch: StatePatch): SystemAudioState {
  state = panel.settle({ ...state, ...patch });
  return state;
}

beforeEach(() => {
  grown = 0;
  panel = new PanelVisibility(() => grown++);
  state = initialState();
});

describe('the panel by itself', () => {
  it('opens with the window grown when listening starts, and closes once nothing is left to show', () => {
    expect(step({ capturing: true }).isPopoverOpen).toBe(true);
    expect(grown).toBe(1);
    expect(step({ isAIProcessing: true, capturing: false }).isPopoverOpen).toBe(true);
    expect(step({ isAIProcessing: false, lastAIResponse: 'An answer' }).isPopoverOpen).toBe(true);
    expect(step({ lastAIResponse: '' }).isPopoverOpen).toBe(false);
  });

  it('opens again at the first speech of a listening period after the user closed it, once', () => {
    step({ capturing: true });
    step({ isPopoverOpen: false });
    expect(step({ isProcessing: true }).isPopoverOpen).toBe(true);
    step({ isPopoverOpen: false, isProcessing: false });
    expect(step({ isProcessing: true }).isPopoverOpen).toBe(false);
    panel.listeningStarted();
    expect(step({ isProcessing: false, conversation: { ...state.conversation, messages: [message('user', 'Heard')] } }).isPopoverOpen).toBe(true);
  });

  it('stays as the user left it once dismissed, through listening and answers', () => {
    panel.setDismissed(true);
    expect(localStorage.getItem('panel_dismissed')).toBe('true');
    expect(step({ capturing: true, isProcessing: true, lastAIResponse: 'An answer' }).isPopoverOpen).toBe(false);
    expect(grown).toBe(0);
    panel.setDismissed(false);
    expect(localStorage.getItem('panel_dismissed')).toBe('false');
    expect(step({ lastAIResponse: 'Another answer' }).isPopoverOpen).toBe(true);
  });

  it.each([
    ['a setup to do', { setupRequired: true }],
    ['an error', { error: 'Failed to process speech' }],
  ])('shows %s even when dismissed', (_name, patch) => {
    panel.setDismissed(true);
    expect(step(patch).isPopoverOpen).toBe(true);
    expect(grown).toBe(1);
  });

  it('reads the dismissal the user left last time', () => {
    localStorage.setItem('panel_dismissed', 'true');
    panel = new PanelVisibility(() => grown++);
    expect(step({ capturing: true }).isPopoverOpen).toBe(false);
  });
});

// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { reconcileSelection } from './selection';

const coach = { id: 1, prompt: 'Coach me.' };
const notes = { id: 2, prompt: 'Take notes.' };

describe('what a loaded list means for the selection', () => {
  it.each([
    ['nothing selected', [coach], null, 'Coach me.', { kind: 'none' }],
    ['the selected persona listed', [coach, notes], 2, 'old text', { kind: 'apply', persona: notes }],
    ['the selected persona gone, a text stored', [coach], 2, 'Take notes.', { kind: 'clear', restoreDefault: false }],
    ['the selected persona gone, no text stored', [coach], 2, null, { kind: 'clear', restoreDefault: true }],
    ['the selected persona gone, a blank text stored', [coach], 2, '  \n', { kind: 'clear', restoreDefault: true }],
    // The last persona deleted on another device: the list is empty, and the selection still goes.
    ['the last persona gone', [], 2, 'Take notes.', { kind: 'clear', restoreDefault: false }],
  ])('%s', (_case, list, selectedId, stored, expected) => {
    expect(reconcileSelection(list, selectedId, stored)).toEqual(expected);
  });
});

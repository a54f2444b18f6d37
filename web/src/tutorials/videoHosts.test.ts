// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { playerSandbox } from './videoHosts';

describe('playerSandbox', () => {
  it.each([
    ['a player of another origin', 'https://player.example:8443', 'tavelin://localhost', ['allow-scripts', 'allow-same-origin', 'allow-presentation']],
    // Its origin would be the page's: the frame gets none at all.
    ["a player at the page's own origin", 'http://127.0.0.1:5173', 'http://127.0.0.1:5173', ['allow-scripts', 'allow-presentation']],
  ])('lets %s play and nothing more', (_case, player, page, tokens) => {
    const sandbox = playerSandbox({ thumbnails: '', player }, page).split(' ');
    expect(sandbox).toEqual(tokens);
    // Never the page's navigation, windows, forms, downloads or dialogs.
    for (const t of sandbox) expect(t).toMatch(/^allow-(scripts|same-origin|presentation)$/);
  });
});

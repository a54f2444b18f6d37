import { describe, expect, it } from 'vitest';
import { accountInitials, fittedDashboardHeight, isActive, setupAlerts } from './sidebarLogic';
import { webAppTarget } from '../links';

describe('the sidebar', () => {
  it.each([
    [700, 1010],
    [692, 1010],
    [708, 1010],
    [691, null],
    [820, 1010],
    [905, 1010],
    [908, 1010],
    [909, null],
    [950, null],
    [960, null],
    [961, 1010],
    [999, 1010],
    [1000, null],
    [1010, null],
  ])('a dashboard %i high becomes %s', (height, expected) => {
    expect(fittedDashboardHeight(height)).toBe(expected);
  });

  it.each([
    ['ada@example.com', 'AD'],
    ['x', 'X'],
    ['', 'AC'],
    [null, 'AC'],
  ])('the account face of %j is %s', (email, face) => {
    expect(accountInitials(email)).toBe(face);
  });

  it.each([
    ['/chats', '/chats', true],
    ['/chats/view/abc', '/chats', true],
    ['/dashboard', '/chats', false],
    ['/tutorials/track', '/tutorials', true],
  ])('path %s makes %s active: %s', (path, item, active) => {
    expect(isActive(path, item)).toBe(active);
  });

  it('keeps the files alert off until the count arrives', () => {
    expect([...setupAlerts({ profile: true, personas: false, files: null })]).toEqual(['profile']);
    expect([...setupAlerts({ profile: false, personas: true, files: true })]).toEqual(['personas', 'files']);
  });

  it.each([
    ['/personas', 'https://app.example/personas'],
    ['/chats/view/c1', 'https://app.example/chats/view/c1'],
    ['/dashboard', 'https://app.example/dashboard'],
    ['/audio', 'https://app.example'],
    ['/personasx', 'https://app.example'],
    ['/', 'https://app.example'],
  ])('the browser button on %s opens %s', (path, target) => {
    expect(webAppTarget(path, 'https://app.example/')).toBe(target);
  });
});

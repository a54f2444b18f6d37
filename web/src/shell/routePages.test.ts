// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { PATHS } from '../app';
import { PAGES, framedRouteOf, type FramedRoute } from './routePages';

describe('the page a path opens', () => {
  it('finds every dashboard page at its own path', () => {
    for (const name of Object.keys(PAGES) as FramedRoute[]) {
      expect(framedRouteOf(PATHS[name].replace(/:\w+/g, 'x1')), PATHS[name]).toBe(name);
    }
  });

  it.each([
    ['/chats/view/c-42', 'chatView'],
    ['/tutorials/sql', 'tutorialTrack'],
    ['/tutorials/sql/joins/inner', 'tutorialLesson'],
    ['/Personas', 'personas'],
    ['/personas/', 'personas'],
    ['/', null],
    ['/login', null],
    ['/index.html', null],
    ['/chats/view', null],
    ['/chats/view/c-42/more', null],
    ['/no/such/page', null],
  ])('%s opens %s', (path, route) => {
    expect(framedRouteOf(path)).toBe(route);
  });
});

import { describe, expect, it } from 'vitest';
import { getPlatform } from './platform';

describe('platform detection', () => {
  it.each([
    [{ userAgentData: { platform: 'macOS' }, platform: 'Linux x86_64' }, 'macos'],
    [{ userAgentData: { platform: 'Windows' } }, 'windows'],
    [{ userAgentData: { platform: 'Linux' }, platform: 'MacIntel' }, 'linux'],
    [{ userAgentData: { platform: '' }, platform: 'MacIntel' }, 'macos'],
    [{ userAgentData: null, platform: 'Win32' }, 'windows'],
    [{ platform: 'Linux x86_64' }, 'linux'],
    [{}, 'linux'],
    [undefined, 'linux'],
  ])('%j is %s', (nav, expected) => {
    expect(getPlatform(nav ?? {})).toBe(expected);
  });
});

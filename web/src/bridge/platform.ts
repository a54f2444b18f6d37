// Which operating system the page runs on, from the browser's platform hint when it has one,
// else from the older platform text.
export type Platform = 'macos' | 'windows' | 'linux';

export interface NavigatorLike {
  platform?: string;
  userAgentData?: { platform?: string } | null;
}

export function getPlatform(nav: NavigatorLike | undefined = globalThis.navigator as NavigatorLike | undefined): Platform {
  const hint = nav?.userAgentData?.platform;
  const text = (typeof hint === 'string' && hint !== '' ? hint : (nav?.platform ?? '')).toLowerCase();
  if (text.includes('mac')) return 'macos';
  if (text.includes('win')) return 'windows';
  return 'linux';
}

export function isMacOS(nav?: NavigatorLike): boolean {
  return getPlatform(nav) === 'macos';
}

// Addresses the pages open in the system browser; settings of the build (config/links.json).
import links from '../../../config/links.json';

export const WEB_APP_URL: string = links.webApp;
export const HELP_CENTRE_URL: string = links.helpCentre;
export const DOWNLOAD_URL: string = links.download;
export const COMMUNITY_INVITE_URL: string = links.communityInvite;

// Dashboard paths the web application also has; the browser button opens the same page there.
const WEB_PAGES = ['/dashboard', '/profile', '/chats', '/personas', '/memory', '/interview-practice', '/tutorials', '/responses', '/settings', '/report-bug'];

export function webAppTarget(pathname: string, base: string = WEB_APP_URL): string {
  const root = base.replace(/\/+$/, '');
  const shared = WEB_PAGES.some((p) => pathname === p || pathname.startsWith(`${p}/`));
  return shared ? root + pathname : root;
}

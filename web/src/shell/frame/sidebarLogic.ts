// The sidebar's pure parts: which dashboard heights get fitted, the account face, the menu.

export const DASHBOARD_HEIGHT = 1010;

// Heights the window manager or an older build tends to leave the dashboard at; they are raised
// to the full height once, on the first frame.
export function fittedDashboardHeight(height: number): number | null {
  const near = (target: number) => Math.abs(height - target) <= 8;
  if (near(700) || near(820) || near(900) || (height > 960 && height < 1000)) return DASHBOARD_HEIGHT;
  return null;
}

export function accountInitials(email: string | null | undefined): string {
  const source = email && email.length > 0 ? email : 'Account';
  return source.slice(0, 2).toUpperCase();
}

export type MenuIcon =
  'dashboard' | 'practice' | 'tutorials' | 'recaps' | 'profile' | 'personas' | 'files' | 'audio' | 'screenshot' | 'responses' | 'shortcuts' | 'settings';

export type SetupAlert = 'profile' | 'personas' | 'files';

export interface MenuItem {
  label: string;
  icon: MenuIcon;
  path: string;
  alert?: SetupAlert;
}

export interface MenuGroup {
  label: string;
  items: MenuItem[];
}

export const MENU: readonly MenuGroup[] = [
  {
    label: 'Home',
    items: [
      { label: 'Dashboard', icon: 'dashboard', path: '/dashboard' },
      { label: 'Interview Practice', icon: 'practice', path: '/interview-practice' },
      { label: 'Tutorials', icon: 'tutorials', path: '/tutorials' },
      { label: 'Recaps', icon: 'recaps', path: '/chats' },
    ],
  },
  {
    label: 'Context',
    items: [
      { label: 'Profile', icon: 'profile', path: '/profile', alert: 'profile' },
      { label: 'Personas', icon: 'personas', path: '/personas', alert: 'personas' },
      { label: 'Files', icon: 'files', path: '/memory', alert: 'files' },
    ],
  },
  {
    label: 'Capture & output',
    items: [
      { label: 'Audio', icon: 'audio', path: '/audio' },
      { label: 'Screenshot', icon: 'screenshot', path: '/screenshot' },
      { label: 'Responses', icon: 'responses', path: '/responses' },
      { label: 'Cursor & Shortcuts', icon: 'shortcuts', path: '/shortcuts' },
    ],
  },
  { label: 'System', items: [{ label: 'App Settings', icon: 'settings', path: '/settings' }] },
];

export const SETUP_ALERT_TEXT: Record<SetupAlert, string> = {
  profile: "No profile yet. Add your background so the copilot's answers sound like you.",
  personas: 'No persona selected. Pick one so the copilot matches your role and tone.',
  files: 'No files yet. Upload your résumé/notes so answers are grounded in your materials.',
};

// An item is active when the current path contains its path.
export function isActive(pathname: string, itemPath: string): boolean {
  return pathname.includes(itemPath);
}

export interface SetupStatus {
  profile: boolean;
  personas: boolean;
  // null until the count arrives.
  files: boolean | null;
}

export function setupAlerts(status: SetupStatus): Set<SetupAlert> {
  const out = new Set<SetupAlert>();
  if (status.profile) out.add('profile');
  if (status.personas) out.add('personas');
  if (status.files === true) out.add('files');
  return out;
}

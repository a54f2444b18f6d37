// What a bug report is made of: the screenshots kept in the page and the text the user pastes
// into the community chat.
export const MAX_CAPTURES = 8;

export interface Capture {
  id: string;
  // The page path when it was taken.
  route: string;
  // PNG as base64, no data-URL prefix.
  base64: string;
  createdAt: number;
}

export function captureId(now: number = Date.now(), random: () => number = Math.random): string {
  let suffix = '';
  for (let i = 0; i < 6; i++) suffix += Math.floor(random() * 36).toString(36);
  return `${now}-${suffix}`;
}

// The list with one more capture: the oldest go when there are more than MAX_CAPTURES.
export function addCapture(list: readonly Capture[], next: Capture): { captures: Capture[]; dropped: boolean } {
  const all = [...list, next];
  const dropped = all.length > MAX_CAPTURES;
  return { captures: dropped ? all.slice(all.length - MAX_CAPTURES) : all, dropped };
}

export interface ReportFacts {
  version: string | null;
  platform: string;
  windowLabel: string;
  email: string | null;
  contact: string;
  routes: readonly string[];
  userAgent: string;
  description: string;
}

export function reportText(f: ReportFacts): string {
  const email = f.email?.trim() || null;
  const contact = f.contact.trim();
  const lines = [
    `App: Tavelin v${f.version || 'unknown'}`,
    `OS: ${f.platform}`,
    `Window: ${f.windowLabel}`,
    `Signed in: ${email ? 'yes' : 'no'}`,
    `Account email: ${email ?? '(not signed in)'}`,
  ];
  // Addresses are compared without regard to letter case: the same address in capitals is no
  // further way to reach the user.
  if (contact && contact.toLowerCase() !== email?.toLowerCase()) lines.push(`Additional contact: ${contact}`);
  lines.push(`Screenshots captured in app: ${f.routes.length}`);
  if (f.routes.length) lines.push(`Captured routes:\n${f.routes.map((r, i) => `${i + 1}. ${r}`).join('\n')}`);
  lines.push(`User agent: ${f.userAgent}`);
  lines.push('', 'What happened:', f.description.trim() || '(no description)');
  return lines.join('\n');
}

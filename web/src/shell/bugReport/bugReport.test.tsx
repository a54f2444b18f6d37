// Bug reports: the report text, the screenshots of a session, and the page's two ways out.
import { screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { CommandHandlers } from '../../bridge/testing/fakePageApi';
import { renderPage } from '../../test/renderPage';
import { addCapture, captureId, MAX_CAPTURES, reportText, type Capture, type ReportFacts } from './reportText';

const FACTS: ReportFacts = {
  version: '1.1.12',
  platform: 'linux',
  windowLabel: 'dashboard',
  email: ' ada@example.com ',
  contact: '',
  routes: [],
  userAgent: 'UA/1',
  description: '  It froze.  ',
};

describe('the report text', () => {
  it('lists the facts, without a routes block when nothing was captured', () => {
    expect(reportText(FACTS)).toBe(
      [
        'App: Tavelin v1.1.12',
        'OS: linux',
        'Window: dashboard',
        'Signed in: yes',
        'Account email: ada@example.com',
        'Screenshots captured in app: 0',
        'User agent: UA/1',
        '',
        'What happened:',
        'It froze.',
      ].join('\n'),
    );
  });

  it.each<[string, Partial<ReportFacts>, string[], string[]]>([
    ['a contact equal to the account address adds nothing', { contact: ' ADA@example.com' }, [], ['Additional contact:']],
    ['another contact is added', { contact: ' @ada ' }, ['Additional contact: @ada'], []],
    ['signed out', { email: null, contact: 'me@x.org' }, ['Signed in: no', 'Account email: (not signed in)', 'Additional contact: me@x.org'], []],
    ['captures list their routes in order', { routes: ['/chats', '/'] }, ['Screenshots captured in app: 2\nCaptured routes:\n1. /chats\n2. /'], []],
    ['no description, no version', { description: '   ', version: null }, ['What happened:\n(no description)', 'App: Tavelin vunknown'], []],
  ])('%s', (_name, change, present, absent) => {
    const text = reportText({ ...FACTS, ...change });
    for (const p of present) expect(text).toContain(p);
    for (const a of absent) expect(text).not.toContain(a);
  });

  it('keeps the latest eight captures', () => {
    let list: Capture[] = [];
    let dropped = false;
    for (let i = 1; i <= MAX_CAPTURES + 1; i++) ({ captures: list, dropped } = addCapture(list, { id: String(i), route: '/', base64: '', createdAt: i }));
    expect(dropped).toBe(true);
    expect(list.map((c) => c.id)).toEqual(['2', '3', '4', '5', '6', '7', '8', '9']);
    expect(captureId(1234, () => 0.5)).toBe('1234-iiiiii');
  });
});

const COMMANDS: CommandHandlers = {
  capture_bug_report_screenshot: () => 'iVBORw0KGgo=',
  'plugin:clipboard|write_text': () => null,
  'plugin:opener|open_url': () => null,
};

async function reportPage(commands: CommandHandlers = {}, privacy = false) {
  if (privacy) localStorage.setItem('customizable', JSON.stringify({ privacyMode: { isEnabled: true } }));
  const page = await renderPage({ label: 'dashboard', path: '/report-bug', signedInAs: 'ada@example.com', commands: { ...COMMANDS, ...commands } });
  await screen.findByTestId('report-bug');
  // Shown, the page starts a session, and the capture bar comes with it.
  await screen.findByTestId('bug-capture-bar');
  return page;
}

describe('the report page', () => {
  it('starts a session with the contact prefilled, and captures the screen with protection restored as set', async () => {
    const { api, user } = await reportPage({}, true);
    expect(screen.getByText('Capture mode is on')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Email or Discord username')).toHaveValue('ada@example.com');
    expect(screen.getByText(/No screenshots yet/)).toBeInTheDocument();
    const bar = screen.getByTestId('bug-capture-bar');
    await user.click(within(bar).getByRole('button', { name: 'Capture (go to the bug first)' }));
    expect(await screen.findByText('Screen captured')).toBeInTheDocument();
    expect(api.callsOf('capture_bug_report_screenshot')).toEqual([{ restoreProtected: true }]);
    expect(screen.getByText('Screenshots (1)')).toBeInTheDocument();
    expect(screen.getByAltText('Screenshot 1 of /report-bug')).toHaveAttribute('src', 'data:image/png;base64,iVBORw0KGgo=');
    expect(within(screen.getByTestId('bug-capture-bar')).getByText('1 shot')).toBeInTheDocument();
    expect(screen.getByTestId('report-text')).toHaveTextContent('Captured routes: 1. /report-bug');
  });

  it('shows the limit after the eighth capture and keeps the latest', async () => {
    const { user } = await reportPage();
    const capture = () => user.click(within(screen.getByTestId('bug-capture-bar')).getByRole('button', { name: /Capture/ }));
    for (let i = 0; i < MAX_CAPTURES; i++) {
      await capture();
      await waitFor(() => expect(screen.getByText(`Screenshots (${i + 1})`)).toBeInTheDocument());
    }
    expect(screen.queryByText('Capture limit reached')).toBeNull();
    await capture();
    expect(await screen.findByText('Capture limit reached')).toBeInTheDocument();
    expect(screen.getByText('Screenshots (8)')).toBeInTheDocument();
  });

  it('says when a capture failed and keeps the session', async () => {
    const { user } = await reportPage({
      capture_bug_report_screenshot: () => {
        throw 'Window is outside the captured monitor';
      },
    });
    await user.click(within(screen.getByTestId('bug-capture-bar')).getByRole('button', { name: /Capture/ }));
    expect(await screen.findByText('Capture failed')).toBeInTheDocument();
    expect(screen.getByText('Window is outside the captured monitor')).toBeInTheDocument();
    expect(screen.getByTestId('bug-capture-bar')).toBeInTheDocument();
    expect(screen.getByText('Screenshots (0)')).toBeInTheDocument();
  });

  it('refuses to open Discord without a description', async () => {
    const { api, user } = await reportPage();
    await user.type(screen.getByPlaceholderText(/What were you doing/), '   ');
    await user.click(screen.getByRole('button', { name: 'Open Discord' }));
    expect(await screen.findByText('Add a short description')).toBeInTheDocument();
    expect(api.callsOf('plugin:clipboard|write_text')).toEqual([]);
    expect(api.callsOf('plugin:opener|open_url')).toEqual([]);
  });

  it('copies the report and opens the community invite', async () => {
    const { api, user } = await reportPage();
    await user.type(screen.getByPlaceholderText(/What were you doing/), 'The bar vanished');
    await user.click(screen.getByRole('button', { name: 'Open Discord' }));
    expect(await screen.findByText('Discord opened, report copied')).toBeInTheDocument();
    const [copied] = api.callsOf('plugin:clipboard|write_text');
    expect(copied?.text).toContain('What happened:\nThe bar vanished');
    expect(copied?.text).toContain('Account email: ada@example.com');
    expect(api.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://discord.gg/tavelin-invalid' }]);
  });

  it.each<[string, CommandHandlers, string[]]>([
    ['the copy fails', { 'plugin:clipboard|write_text': () => Promise.reject('no clipboard') }, ["Couldn't copy automatically", 'Discord opened']],
    ['the browser cannot be opened', { 'plugin:opener|open_url': () => Promise.reject('no browser') }, ["Couldn't open Discord", 'no browser']],
  ])('tells the user when %s', async (_name, commands, toasts) => {
    const { user } = await reportPage(commands);
    await user.type(screen.getByPlaceholderText(/What were you doing/), 'x');
    await user.click(screen.getByRole('button', { name: 'Open Discord' }));
    for (const t of toasts) expect(await screen.findByText(t)).toBeInTheDocument();
  });

  it('cancelling on the report page ends the session: captures and texts go, protection is set back', async () => {
    const { api, user } = await reportPage();
    const bar = () => screen.getByTestId('bug-capture-bar');
    await user.click(within(bar()).getByRole('button', { name: /Capture/ }));
    await screen.findByText('Screenshots (1)');
    await user.type(screen.getByPlaceholderText(/What were you doing/), 'gone');
    await user.click(within(bar()).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.getByText('Screenshots (0)')).toBeInTheDocument());
    expect(screen.getByPlaceholderText(/What were you doing/)).toHaveValue('');
    expect(screen.queryByTestId('bug-capture-bar')).toBeNull();
    expect(api.callsOf('set_window_content_protected').at(-1)).toEqual({ protected: false });
  });
});

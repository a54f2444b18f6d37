// Mounts a window's root as the program would, at a given label and route, over the fake page
// API (and, when given, the SQL test database) and a fake hosted backend. Modules load afresh
// for every call, so each test gets its own sign-in client and module state.
import { render, screen, type RenderResult } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeAll, vi } from 'vitest';
import { FakeBackend, forgetClientInstances } from '../backend/testing/fakeBackend';
import type { CommandHandlers, FakePageApi } from '../bridge/testing/fakePageApi';
import { SqlTestDatabase } from '../data/testing/sqlTestDatabase';

export interface RenderPageOptions {
  label?: string;
  path?: string;
  commands?: CommandHandlers;
  sql?: SqlTestDatabase;
  plugins?: string[];
  // Signed in as this address before the page starts (past the first run unless told: onboarding
  // done and the home page's first-visit slide show seen).
  signedInAs?: string;
  onboarded?: boolean;
  backend?: FakeBackend;
  // Runs on the page's fresh modules just before the root renders (to give a module its parts).
  prepare?: () => Promise<void> | void;
}

export interface RenderedPage extends RenderResult {
  api: FakePageApi;
  sql: SqlTestDatabase;
  backend: FakeBackend;
  user: ReturnType<typeof userEvent.setup>;
}

// What every window calls at start, answered as the program would.
const DEFAULT_COMMANDS: CommandHandlers = {
  get_app_version: () => '1.1.12',
  set_overlay_hit_regions: () => null,
  set_window_size: () => null,
  set_app_icon_visibility: () => null,
  set_always_on_top: () => null,
  set_window_content_protected: () => null,
  'plugin:autostart|enable': () => null,
  'plugin:autostart|disable': () => null,
  'plugin:posthog|capture': () => null,
  'plugin:updater|check': () => null,
};

// The first page a test file renders transforms and loads most of the interface's modules, which
// takes many seconds on a busy machine. That happens once here, before the file's first test, so
// the first test's own time limit covers its page, as every later test's does. renderPage still
// evaluates the modules afresh; what is kept is their transformed code.
beforeAll(async () => {
  await Promise.all([
    import('../bridge'),
    import('../bridge/testing/fakePageApi'),
    import('../backend/transport'),
    import('../backend/auth'),
    import('../shell/start'),
    import('../shell/windowPage'),
    import('../shell/roots/DashboardRoot'),
    // Answers, notes and documents render through it; it loads on first use.
    import('../ui/markdown/MarkdownRenderer'),
  ]);
}, 120_000);

export async function renderPage(options: RenderPageOptions = {}): Promise<RenderedPage> {
  const label = options.label ?? 'dashboard';
  const backend = options.backend ?? new FakeBackend();
  // The last page's pending synchronisation would run during this test, with this page's session
  // (local storage is shared) against the last page's backend, and sign this page out.
  (await import('../data')).cancelScheduledSync();
  vi.resetModules();
  forgetClientInstances();
  vi.stubGlobal('fetch', backend.pageFetch);
  if (typeof globalThis.WebSocket === 'undefined') vi.stubGlobal('WebSocket', class NoWebSocket {});

  // The program migrates the database before any page loads; each page opens it itself.
  const sql = options.sql ?? new SqlTestDatabase();

  const bridge = await import('../bridge');
  const { FakePageApi } = await import('../bridge/testing/fakePageApi');
  const api = new FakePageApi({
    label,
    sql,
    plugins: options.plugins,
    commands: {
      ...DEFAULT_COMMANDS,
      get_backend_settings: () => ({ ...backend.config }),
      ...options.commands,
    },
  });
  bridge.setBridgeHost(api);
  const transport = await import('../backend/transport');
  transport.setHostFetch(backend.pluginFetch);

  if (options.signedInAs) {
    const auth = await import('../backend/auth');
    await auth.sendLoginCode(options.signedInAs);
    await auth.verifyLoginCode(options.signedInAs, backend.codes.get(options.signedInAs)!);
    if (options.onboarded !== false) {
      window.localStorage.setItem('onboarding_complete_v1', '1');
      window.localStorage.setItem('tv:how-it-works-seen-v2', '1');
    }
  }

  await options.prepare?.();
  const { loadRoot } = await import('../shell/start');
  const { windowKind } = await import('../shell/windowPage');
  const element = await loadRoot(windowKind(label), label, options.path ?? '/');
  const result = render(element);
  return { ...result, api, sql, backend, user: userEvent.setup() };
}

// Waits for a lazily loaded page to show its heading.
export function findHeading(name: string | RegExp) {
  return screen.findByRole('heading', { name }, { timeout: 10_000 });
}

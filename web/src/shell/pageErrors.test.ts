import { describe, expect, it, vi } from 'vitest';
import { FakePageApi } from '../bridge/testing/fakePageApi';
import { installPageErrorReporting } from './pageErrors';

describe('page errors reach the log', () => {
  it('reports uncaught errors and unhandled rejections once installed', async () => {
    const api = new FakePageApi({ commands: { log_page_error: () => null } }).install();
    installPageErrorReporting();
    installPageErrorReporting();

    const error = new Error('render exploded');
    window.dispatchEvent(new ErrorEvent('error', { error, message: error.message, filename: 'tavelin://localhost/a.js', lineno: 3, colno: 9 }));
    const rejection = new Event('unhandledrejection') as Event & { reason?: unknown };
    rejection.reason = 'Failed to read file: gone';
    window.dispatchEvent(rejection);

    await vi.waitFor(() => expect(api.callsOf('log_page_error')).toHaveLength(2));
    const [first, second] = api.callsOf('log_page_error');
    expect(first).toMatchObject({ kind: 'error', source: 'tavelin://localhost/a.js:3:9' });
    expect(String(first?.message)).toContain('render exploded');
    expect(second).toEqual({ kind: 'unhandledrejection', message: 'Failed to read file: gone' });
  });

  it('keeps reporting quiet when the log itself fails', async () => {
    const api = new FakePageApi().install();
    installPageErrorReporting();
    window.dispatchEvent(new ErrorEvent('error', { message: 'x' }));
    await vi.waitFor(() => expect(api.callsOf('log_page_error')).toHaveLength(1));
  });
});

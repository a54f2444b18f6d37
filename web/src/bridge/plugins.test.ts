// The plugin wrappers: what they refuse before the back end sees it, and the shapes they hand back.
import { afterEach, describe, expect, it } from 'vitest';
import { setBridgeHost } from './host';
import { openFiles, openUrl, openerAllows } from './plugins';
import { FakePageApi } from './testing/fakePageApi';

afterEach(() => setBridgeHost(null));

describe('openUrl', () => {
  it.each([
    ['https://example.com/a?b=1', true],
    ['http://127.0.0.1:54321', true],
    ['mailto:someone@example.com', true],
    ['tel:+441234', true],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['data:text/html,x', false],
    ['not a url', false],
  ])('%s allowed: %s', async (url, allowed) => {
    const api = new FakePageApi({ commands: { 'plugin:opener|open_url': () => null } }).install();
    expect(openerAllows(url)).toBe(allowed);
    if (allowed) await expect(openUrl(url)).resolves.toBeUndefined();
    else await expect(openUrl(url)).rejects.toBe(`Failed to open URL: ${url} is not an allowed address`);
    expect(api.callsOf('plugin:opener|open_url')).toEqual(allowed ? [{ url }] : []);
  });
});

describe('openFiles', () => {
  it.each([
    [
      ['/a.pdf', '/b.md'],
      ['/a.pdf', '/b.md'],
    ],
    ['/a.pdf', ['/a.pdf']],
    [null, null],
  ])('asks for several files and gives %j back as %j', async (reply, expected) => {
    const api = new FakePageApi({ label: 'dashboard', commands: { 'plugin:dialog|open': () => reply } }).install();
    const filters = [{ name: 'Text & documents', extensions: ['pdf', 'md'] }];
    await expect(openFiles({ title: 'Add files', filters })).resolves.toEqual(expected);
    expect(api.callsOf('plugin:dialog|open')).toEqual([{ options: { title: 'Add files', filters, multiple: true } }]);
  });
});

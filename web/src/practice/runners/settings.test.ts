// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { runtimeFolder } from './settings';

describe('runtime folders', () => {
  it.each([
    ['/vendor/pyodide', '314.0.8', 'tavelin://localhost/vendor/pyodide/314.0.8/'],
    ['/vendor/sql.js/', '1.17.0', 'tavelin://localhost/vendor/sql.js/1.17.0/'],
    ['http://127.0.0.1:7100/py', '314.0.8', 'http://127.0.0.1:7100/py/314.0.8/'],
  ])('%s at %s is %s', (base, version, folder) => {
    expect(runtimeFolder(base, version, 'tavelin://localhost/interview-practice')).toBe(folder);
  });

  it('needs both a base and a version', () => {
    expect(() => runtimeFolder('', '1', 'tavelin://localhost/')).toThrow();
    expect(() => runtimeFolder('/vendor/x', '', 'tavelin://localhost/')).toThrow();
  });

  it('the configured versions are the ones the build ships', () => {
    const config = JSON.parse(readFileSync(new URL('../../../../config/tavelin.conf.json', import.meta.url), 'utf8')) as {
      runtimes: Record<string, string>;
    };
    const installed = (name: string) =>
      (JSON.parse(readFileSync(new URL(`../../../node_modules/${name}/package.json`, import.meta.url), 'utf8')) as { version: string }).version;
    expect(config.runtimes.pythonVersion).toBe(installed('pyodide'));
    expect(config.runtimes.sqlVersion).toBe(installed('sql.js'));
  });
});

// The layout's import rules as ESLint applies them: a few imports each folder must refuse and
// one it must allow, linted as if they stood in that folder; and the cycle check, over small
// trees of files written for it.
// @vitest-environment node
import { ESLint } from 'eslint';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const WEB = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const eslint = new ESLint({ cwd: WEB });

async function restricted(file: string, source: string): Promise<string[]> {
  const [result] = await eslint.lintText(source, { filePath: resolve(WEB, file) });
  return (result?.messages ?? []).filter((m) => m.ruleId === 'no-restricted-imports').map((m) => m.message);
}

// Each case lints a file with the cycle check, which reads the imports it reaches: seconds each
// on a busy machine.
describe('import boundaries', { timeout: 90_000 }, () => {
  // The first lint loads the configuration and its plugins, seconds on a busy machine; it runs
  // here so that no single case's time limit includes it.
  beforeAll(async () => {
    await eslint.lintText('export {};\n', { filePath: resolve(WEB, 'src/bridge/x.ts') });
  }, 120_000);

  it.each([
    ['src/bridge/x.ts', "import { Button } from '../ui';"],
    ['src/bridge/x.ts', "import { useState } from 'react';"],
    ['src/ui/primitives/x.tsx', "import { PATHS } from '../../shell';"],
    ['src/ui/x.tsx', "import { safeLocalStorage } from '../data';"],
    ['src/data/x.ts', "import { Button } from '../ui';"],
    ['src/backend/x.ts', "import { safeLocalStorage } from '../data';"],
    ['src/shell/frame/x.tsx', "import { ProfilePage } from '../../personas/ProfilePage';"],
    ['src/shell/x.tsx', "import { FakePageApi } from '../bridge/testing/fakePageApi';"],
    ['src/shell/frame/logic.ts', "import { useState } from 'react';"],
    // A feature reaches another only along an edge of the table, through its index; the shell
    // stands on top.
    ['src/copilot/engine/x.ts', "import { PracticePage } from '../../practice';"],
    ['src/copilot/engine/x.ts', "import { retrieveContext } from '../../documents/retrieval';"],
    ['src/personas/x.tsx', "import { FilesPage } from '../documents';"],
    ['src/documents/x.ts', "import { PracticePage } from '../practice';"],
    ['src/practice/x.tsx', "import { useSystemAudio } from '../copilot';"],
    ['src/practice/session/x.tsx', "import { TutorialsPage } from '../../tutorials';"],
    ['src/tutorials/x.tsx', "import { startWindow } from '../shell';"],
    // The AI road is a foundation: reached through its index, holding no React and no feature.
    ['src/practice/x.tsx', "import { fetchAIResponse } from '../ai/pipeline';"],
    ['src/ai/x.ts', "import { useState } from 'react';"],
    ['src/ai/x.ts', "import { retrieveContext } from '../documents';"],
    ['src/ai/prompts/x.ts', "import { useApp } from '../../app';"],
    // The app-wide state stands below every feature.
    ['src/app/x.ts', "import { DEFAULT_SYSTEM_PROMPT } from '../copilot';"],
    ['src/app/x.ts', "import { DEFAULT_SYSTEM_PROMPT } from '../ai';"],
    ['src/app/window/x.ts', "import { startWindow } from '../../shell';"],
    ['src/data/x.ts', "import { useApp } from '../app';"],
    // Foundations too are reached through their index only.
    ['src/backend/x.ts', "import { httpFetch } from '../bridge/http';"],
    ['src/shell/bugReport/x.tsx', "import { useApp } from '../../app/useApp';"],
    // The shell's parts reach each other through their index only.
    ['src/shell/settings/x.tsx', "import { AudioVisualizer } from '../overlay/AudioVisualizer';"],
    ['src/shell/frame/x.tsx', "import { useBugReport } from '../bugReport/BugReportProvider';"],
    ['src/shell/x.tsx', "import { NotFoundPage } from './frame/ErrorPages';"],
    ['src/shell/frame/x.tsx', "import { DASHBOARD_WINDOW } from '../roots/DashboardRoot';"],
  ])('%s refuses %s', async (file, source) => {
    expect(await restricted(file, `${source}\nexport {};\n`)).toHaveLength(1);
  });

  it.each([
    ['src/shell/frame/x.tsx', "import { ProfilePage } from '../../personas';\nimport { Button } from '../../ui';"],
    ['src/personas/useThing.ts', "import { useState } from 'react';\nimport { safeLocalStorage } from '../data';"],
    ['src/data/x.ts', "import { invoke } from '../bridge';\nimport { getAccessToken } from '../backend';"],
    ['src/shell/x.test.tsx', "import { FakePageApi } from '../bridge/testing/fakePageApi';"],
    ['src/copilot/panel/x.tsx', "import { useApp } from '../../app';\nimport { OverlayTooltip } from '../../ui';"],
    ['src/personas/x.ts', "import { DEFAULT_SYSTEM_PROMPT } from '../ai';"],
    ['src/ai/prompts/x.ts', "import { safeLocalStorage } from '../../data';\nimport { getBackendClient } from '../../backend';"],
    ['src/copilot/engine/x.ts', "import { SAMPLE_SYSTEM_PROMPTS } from '../../personas';\nimport { retrieveContext } from '../../documents';"],
    ['src/practice/x.tsx', "import { fetchAIResponse } from '../ai';\nimport { FilesPage } from '../documents';"],
    ['src/tutorials/x.tsx', "import { PracticePage } from '../practice';\nimport { px } from '../ai';"],
    // A folder's own subfolder named like a top-level folder is its own.
    ['src/shell/bugReport/x.tsx', "import { useVersion } from '../app';"],
    ['src/shell/settings/x.tsx', "import { AudioVisualizer } from '../overlay';\nimport { useTheme } from '../theme';"],
    ['src/shell/x.tsx', "import { NotFoundPage } from './frame';\nimport type { WindowRoot } from './roots';"],
  ])('%s allows %s', async (file, source) => {
    expect(await restricted(file, `${source}\nexport {};\n`)).toEqual([]);
  });
});

describe('import cycles', () => {
  // A scratch tree with a src/ of its own, linted with the web interface's configuration.
  const root = mkdtempSync(join(tmpdir(), 'tavelin-cycles-'));
  const scratch = new ESLint({ cwd: root, overrideConfigFile: resolve(WEB, 'eslint.config.js') });
  afterAll(() => rmSync(root, { recursive: true, force: true }));

  async function cycleReports(name: string, files: Record<string, string>): Promise<string[]> {
    const dir = join(root, 'src/copilot', name);
    for (const [file, text] of Object.entries(files)) {
      mkdirSync(dirname(join(dir, file)), { recursive: true });
      writeFileSync(join(dir, file), text);
    }
    const results = await scratch.lintFiles([dir]);
    return results.flatMap((r) => r.messages.filter((m) => m.ruleId === 'import-x/no-cycle').map(() => r.filePath.slice(dir.length + 1)));
  }

  it.each([
    ['two files', { 'a.ts': "import { b } from './b';\nexport const a = () => b;\n", 'b.ts': "import { a } from './a';\nexport const b = () => a;\n" }, ['a.ts', 'b.ts']],
    [
      'three files, one through a folder index',
      {
        'a.ts': "import { b } from './parts';\nexport const a = () => b;\n",
        'parts/index.ts': "export { b } from './b';\n",
        'parts/b.ts': "import { c } from '../c';\nexport const b = () => c;\n",
        'c.tsx': "import { a } from './a';\nexport const c = () => a;\n",
      },
      ['a.ts', 'c.tsx', 'parts/b.ts', 'parts/index.ts'],
    ],
    [
      'a type imported back',
      { 'a.ts': "import { b } from './b';\nexport const a = b;\n", 'b.ts': "import type { A } from './a';\nexport type A = 1;\nexport const b: A | 2 = 2;\n" },
      ['a.ts', 'b.ts'],
    ],
    ['a page loaded lazily', { 'a.ts': "import { b } from './b';\nexport const a = b;\n", 'b.ts': "export const b = () => import('./a');\n" }, ['a.ts', 'b.ts']],
  ])(
    'fails the lint on a circle of %s',
    async (name, files, reported) => {
      expect((await cycleReports(name.replace(/\W+/g, '-'), files)).sort()).toEqual(reported);
    },
    120_000,
  );

  it('passes files that import each other one way', async () => {
    const files = {
      'a.ts': "import { b } from './b';\nimport { c } from './c';\nexport const a = () => b() + c;\n",
      'b.ts': "import { c } from './c';\nexport const b = () => c;\n",
      'c.ts': 'export const c = 1;\n',
    };
    expect(await cycleReports('one-way', files)).toEqual([]);
  }, 120_000);
});

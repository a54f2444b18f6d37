// The layout's import rules as ESLint applies them: a few imports each folder must refuse and
// one it must allow, linted as if they stood in that folder.
// @vitest-environment node
import { ESLint } from 'eslint';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';

const WEB = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const eslint = new ESLint({ cwd: WEB });

async function restricted(file: string, source: string): Promise<string[]> {
  const [result] = await eslint.lintText(source, { filePath: resolve(WEB, file) });
  return (result?.messages ?? []).filter((m) => m.ruleId === 'no-restricted-imports').map((m) => m.message);
}

describe('import boundaries', () => {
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
  ])('%s refuses %s', async (file, source) => {
    expect(await restricted(file, `${source}\nexport {};\n`)).toHaveLength(1);
  });

  it.each([
    ['src/shell/frame/x.tsx', "import { ProfilePage } from '../../personas';\nimport { Button } from '../../ui';"],
    ['src/personas/useThing.ts', "import { useState } from 'react';\nimport { safeLocalStorage } from '../data';"],
    ['src/data/x.ts', "import { invoke } from '../bridge';\nimport { getAccessToken } from '../backend';"],
    ['src/shell/x.test.tsx', "import { FakePageApi } from '../bridge/testing/fakePageApi';"],
  ])('%s allows %s', async (file, source) => {
    expect(await restricted(file, `${source}\nexport {};\n`)).toEqual([]);
  });
});

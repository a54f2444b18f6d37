// The curriculum pipeline for scripts outside the interface (bench/tutorials): loaded in Node,
// or bundled as one classic script that defines `TavelinCurriculum` for running in a page.
import { fileURLToPath } from 'node:url';
import { build, runnerImport } from 'vite';

const PIPELINE = fileURLToPath(new URL('../src/tutorials/pipeline/assemble.ts', import.meta.url));

export async function loadPipeline() {
  return (await runnerImport(PIPELINE, { configFile: false, logLevel: 'silent' })).module;
}

export async function pipelineScript() {
  const out = await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: true,
      lib: { entry: PIPELINE, name: 'TavelinCurriculum', formats: ['iife'], fileName: () => 'pipeline.js' },
    },
  });
  const result = Array.isArray(out) ? out[0] : out;
  return result.output.find((o) => o.type === 'chunk').code;
}

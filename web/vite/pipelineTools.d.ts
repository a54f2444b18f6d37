export function loadPipeline(): Promise<typeof import('../src/tutorials/pipeline/assemble')>;
export function pipelineScript(): Promise<string>;

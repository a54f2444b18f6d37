import type { Plugin } from 'vite';

export function preloadSharedRootChunks(roots: string[]): Plugin;

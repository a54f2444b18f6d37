import type { Plugin } from 'vite';

export const LEFT_OUT_FONTS: string[];
export function excalidrawPlugin(): Plugin;

import type { Plugin } from 'vite';

export interface CurriculumPage {
  sourcePath: string;
  markdown: string;
}

export function readCurriculumPages(dir: string): CurriculumPage[];
export function curriculumPlugin(dir: string): Plugin;

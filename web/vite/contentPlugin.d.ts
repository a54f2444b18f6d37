import type { Plugin } from 'vite';
import type { ContentFolder } from './content';

export interface ContentFile {
  path: string;
  text: string;
}

export function readContentFiles(dir: string): ContentFile[];
export function contentPlugin(folder: ContentFolder): Plugin;

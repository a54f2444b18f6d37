// The content folders of the interface and the module that checks each (see contentPlugin.js).
import { fileURLToPath } from 'node:url';

const source = (path) => fileURLToPath(new URL(`../src/${path}`, import.meta.url));

export const CONTENT = [
  { id: 'virtual:tavelin-loops', label: 'The interview loops', dir: source('practice/loops/content'), checker: source('practice/loops/loopContent.ts') },
  {
    id: 'virtual:tavelin-interview-templates',
    label: 'The built-in interview templates',
    dir: source('practice/templates/content'),
    checker: source('practice/templates/builtInContent.ts'),
  },
  { id: 'virtual:tavelin-persona-templates', label: 'The built-in persona templates', dir: source('personas/content'), checker: source('personas/templateContent.ts') },
];

// The built-in interview templates: data (content/builtIn.json), checked when the program is
// built (builtInContent.ts).
import built from 'virtual:tavelin-interview-templates';
import type { InterviewTemplate } from './templates';

export const BUILT_IN_TEMPLATES = built as readonly InterviewTemplate[];

// The checks of one lesson page: its head, its sources under the source policy, its body.
import { parseBody } from './body';
import type { FrontData } from './frontmatter';
import { classifySource, SOURCE_POLICY, type PolicyEntry } from './sourcePolicy';
import { isTrackKey, type Block, type LessonSource } from './types';

export interface LessonMeta {
  title: string;
  summary: string;
  minutes: number;
  objectives: string[];
  sources: LessonSource[];
  prereqs: string[];
  patterns: string[];
  blocks: Block[];
}

export interface ValidatedLesson {
  lesson: LessonMeta | null;
  problems: string[];
  warnings: string[];
}

const REQUIRED = ['title', 'summary', 'minutes', 'objectives', 'sources'] as const;

export function validateLesson(
  data: FrontData,
  body: string,
  label: string,
  track: string,
  options: { bodyLine?: number; policy?: readonly PolicyEntry[] } = {},
): ValidatedLesson {
  const problems: string[] = [];
  const warnings: string[] = [];
  const p = (message: string) => problems.push(`${label}: ${message}`);

  for (const key of REQUIRED) if (!(key in data)) p(`missing required "${key}"`);
  const scalar = (key: string): string => {
    const v = data[key];
    if (v === undefined) return '';
    if (typeof v !== 'string') {
      p(`"${key}" must be a scalar`);
      return '';
    }
    return v;
  };
  const list = (key: string): string[] => {
    const v = data[key];
    if (v === undefined) return [];
    if (typeof v === 'string') {
      p(`"${key}" must be a list`);
      return [];
    }
    return v;
  };

  const title = scalar('title');
  const summary = scalar('summary');
  let minutes = 0;
  if ('minutes' in data) {
    const raw = data.minutes!;
    if (typeof raw !== 'string' || !/^\d+$/.test(raw)) {
      p(`"minutes" must be a whole number, got "${typeof raw === 'string' ? raw : raw.join(', ')}"`);
    } else {
      minutes = Number(raw);
    }
  }
  const objectives = list('objectives');
  if ('objectives' in data && typeof data.objectives !== 'string' && (objectives.length < 2 || objectives.length > 5)) {
    p(`needs 2–5 objectives, has ${objectives.length}`);
  }
  const sources: LessonSource[] = [];
  for (const url of list('sources')) {
    const source = classifySource(url, options.policy ?? SOURCE_POLICY);
    if (!source) p(`source is not a URL: ${url}`);
    else if (source.use === 'blocked') p(`source host is blocked: ${source.host} (${url})`);
    else sources.push(source);
  }
  const prereqs = list('prereqs');
  const patterns = list('patterns');
  if (!isTrackKey(track)) p(`unknown track "${track}"`);

  const parsed = parseBody(body, label, options.bodyLine ?? 1);
  problems.push(...parsed.problems);
  for (const block of parsed.blocks) {
    if (block.type !== 'code') continue;
    for (const tab of [block, ...block.alts]) {
      if (tab.lang !== 'javascript' && tab.output === undefined) {
        p(`a runnable "${tab.lang}" cell needs a following \`\`\`output fence (the static pages can only execute javascript)`);
      }
    }
  }

  if (sources.length && !sources.some((s) => s.use === 'primary' || s.use === 'open')) {
    const hosts = new Set(sources.map((s) => s.host)).size;
    if (hosts < 3) {
      warnings.push(`${label}: no primary/open source, and only ${hosts} host(s): uncorroborated. Cite 3+ independent hosts or find an authoritative one.`);
    }
  }

  if (problems.length) return { lesson: null, problems, warnings };
  return { lesson: { title, summary, minutes, objectives, sources, prereqs, patterns, blocks: parsed.blocks }, problems, warnings };
}

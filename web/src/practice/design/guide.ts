// The preparation guide beside the canvas: the question's own prepared answer when it is a
// full guide, otherwise the general guide with the question's diagram and notes worked in.
import { sanitizeMermaidSource } from '../../ui';

export interface GuideSection {
  title: string;
  // "## <title>", an empty line and the section's text.
  body: string;
}

export const DEFAULT_SYSTEM_DESIGN_GUIDE = `## What's being tested

Whether you can turn a vague product ask into a working architecture: pin down the requirements, size the load, pick the main components and explain how data moves between them. Interviewers look for structure and judgement more than for a perfect answer.

## Architecture

\`\`\`mermaid
flowchart TD
  Client["Client (web / mobile)"] --> LB["Load balancer"]
  LB --> API["API service"]
  API --> Cache["Cache"]
  API --> DB[("Primary database")]
  API --> Queue["Message queue"]
  Queue --> Worker["Background workers"]
  Worker --> DB
\`\`\`

## Core knowledge

- Requirements first: the functional features, then the non-functional ones (availability, latency, consistency, durability).
- Back-of-the-envelope numbers: daily users, reads and writes per second, storage per year, peak over average.
- Stateless services behind a load balancer scale out; state lives in databases, caches and queues.
- Caches cut read latency and load; decide what is cached, for how long, and how it is invalidated.
- Queues decouple slow or bursty work from the request path and absorb spikes.
- Partitioning (sharding) and replication: choose the key by the access pattern, and know what a hot key does.

## Worked example

A URL shortener: a write creates a short code and stores code → long URL; reads dominate writes by about 100 to 1. Generate codes from a counter encoded in base 62 (or random with a collision check), store them in a key-value store partitioned by code, and put a cache in front for the popular links. Redirects are served from the cache in a few milliseconds; analytics events go to a queue and are counted by workers.

## A second angle

Start from the read path instead of the write path: what must be fast, what may be stale, and which data can be precomputed. Many designs (feeds, leaderboards, search suggestions) become simple once you decide what to compute ahead of time.

## Common pitfalls

- Drawing boxes before agreeing on requirements and scale.
- One database for everything with no word on how it grows.
- No failure story: what happens when a service, a cache node or a region goes down.
- Naming technologies without saying why they fit.

## Trade-offs

- Consistency against availability and latency (strong reads, or eventual consistency with a clear window).
- SQL with joins and transactions against key-value or document stores that scale out simply.
- Push against pull (fan-out on write against fan-out on read).
- Cost and operational load against peak capacity.

## Interview tip

Say your plan out loud: requirements, estimates, high-level design, then one or two deep dives the interviewer cares about. Check in at each step, and write your assumptions on the canvas so they are part of the answer.

## Connections

The same building blocks come back in most problems: load balancers, caches, queues, partitioned stores, content delivery and rate limiting. Practise naming where each fits and what it costs.
`;

const RICH_MIN_CHARS = 800;
const MERMAID_BLOCK = /```mermaid[^\n]*\n([\s\S]*?)```/i;
const MERMAID_BLOCKS = /```mermaid[^\n]*\n[\s\S]*?```/gi;

export function isRichSystemDesignGuide(text: string | null | undefined): boolean {
  if (!text || text.length < RICH_MIN_CHARS) return false;
  return /^##\s+What['’]s being tested/im.test(text) && /^##\s+Core knowledge/im.test(text);
}

// The source of the first Mermaid block of the markdown, or "" when it has none.
export function firstMermaid(markdown: string | null | undefined): string {
  const match = MERMAID_BLOCK.exec(markdown ?? '');
  return match ? (match[1] ?? '').trim() : '';
}

// The diagram of a fenced block (or of bare source), repaired for the renderer and converter.
export function mermaidSource(text: string): string {
  const t = text.trim();
  const source = t.startsWith('```') ? firstMermaid(t) || t.replace(/^```[^\n]*\n?/, '').replace(/```\s*$/, '') : t;
  return sanitizeMermaidSource(source.trim()).trim();
}

export function mermaidBlock(text: string): string {
  return `\`\`\`mermaid\n${mermaidSource(text)}\n\`\`\``;
}

export function resolveGuideMarkdown(guide: string | null | undefined): string {
  const prepared = (guide ?? '').trim();
  if (isRichSystemDesignGuide(prepared)) return prepared;
  let out = DEFAULT_SYSTEM_DESIGN_GUIDE.trim();
  const diagram = firstMermaid(prepared);
  if (diagram) {
    const block = mermaidBlock(diagram);
    out = out.replace(MERMAID_BLOCK, () => block);
  }
  const rest = prepared
    .replace(MERMAID_BLOCKS, '')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
  if (rest) out += `\n\n## Problem-specific notes\n\n${rest}`;
  return out;
}

export function extractGuideSections(markdown: string): GuideSection[] {
  const sections: GuideSection[] = [];
  const headings = [...markdown.matchAll(/^## +(.+)$/gm)];
  headings.forEach((heading, i) => {
    const title = (heading[1] ?? '').trim();
    const start = (heading.index ?? 0) + heading[0].length;
    const end = headings[i + 1]?.index ?? markdown.length;
    const text = markdown.slice(start, end).trim();
    sections.push({ title, body: text ? `## ${title}\n\n${text}` : `## ${title}` });
  });
  return sections;
}

// What is shown after a grade: the verdict's answer when it is a full guide on its own; a
// shorter answer with the guide below it when the prepared guide was not a full one;
// otherwise whichever there is.
export function answerAfterGrade(modelAnswer: string, preparedGuide: string | null | undefined): string {
  const answer = modelAnswer.trim();
  if (isRichSystemDesignGuide(answer)) return answer;
  const guide = resolveGuideMarkdown(preparedGuide);
  if (answer && !isRichSystemDesignGuide(preparedGuide)) return `${answer}\n\n---\n\n${guide}`;
  return answer || guide;
}

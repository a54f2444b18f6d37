// "::: video" blocks: an id or a watch address on the opening line, then chapter lines
// ("1:30 The part you need") and "key: value" lines.
import type { VideoBlock, VideoChapter } from './types';

const ID = /^[A-Za-z0-9_-]{11}$/;
const ID_MARKERS = ['v=', 'youtu.be/', 'shorts/', 'embed/'];

export function videoIdFrom(ref: string): string {
  const text = ref.trim();
  for (const marker of ID_MARKERS) {
    const at = text.indexOf(marker);
    if (at >= 0) return text.slice(at + marker.length, at + marker.length + 11);
  }
  return text;
}

// Seconds of "M:SS" or "H:MM:SS", or null when it is neither (or minutes or seconds pass 59).
export function parseTime(text: string): number | null {
  const parts = text.trim().split(':');
  if (parts.length < 2 || parts.length > 3 || parts.some((p) => !/^\d+$/.test(p))) return null;
  const nums = parts.map(Number);
  if (parts.length === 2) {
    const [m, s] = nums as [number, number];
    if (parts[1]!.length !== 2 || m > 59 || s > 59) return null;
    return m * 60 + s;
  }
  const [h, m, s] = nums as [number, number, number];
  if (parts[1]!.length !== 2 || parts[2]!.length !== 2 || m > 59 || s > 59) return null;
  return h * 3600 + m * 60 + s;
}

export function formatTime(seconds: number): string {
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  const ss = String(s).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${ss}` : `${m}:${ss}`;
}

const CHAPTER = /^\(?(\d+(?::\d+){1,2})\)?(?:\s*[-–—:|])?\s*(.*)$/;
const PAIR = /^([A-Za-z][A-Za-z0-9_]*):\s*(.*)$/;
const KEYS = ['title', 'channel', 'length', 'note'] as const;

export interface ParsedVideo {
  block: VideoBlock | null;
  problems: string[];
}

// `lines` are the block's inner lines; problems come back without the page's label.
export function parseVideo(ref: string, lines: readonly string[]): ParsedVideo {
  const problems: string[] = [];
  const id = videoIdFrom(ref);
  if (!ID.test(id)) problems.push(`video "${ref.trim()}" has no 11-character video id`);
  const fields: Record<string, string> = {};
  const chapters: VideoChapter[] = [];
  const shown: string[] = [];
  for (const raw of lines) {
    const line = raw.trim();
    if (line === '') continue;
    const chapter = CHAPTER.exec(line);
    if (chapter) {
      const at = parseTime(chapter[1]!);
      const label = chapter[2]!.trim();
      if (at === null) {
        problems.push(`chapter "${chapter[1]}" is not a valid M:SS or H:MM:SS time`);
        continue;
      }
      if (label === '') problems.push(`chapter ${formatTime(at)} has no label`);
      const last = chapters[chapters.length - 1];
      if (last && at <= last.at) {
        problems.push(`chapter ${formatTime(at)} does not come after ${shown[shown.length - 1]}: chapter times must strictly increase`);
      }
      chapters.push({ at, label });
      shown.push(formatTime(at));
      continue;
    }
    const pair = PAIR.exec(line);
    if (!pair) {
      problems.push(`video line is neither a chapter nor "key: value": ${line}`);
      continue;
    }
    const key = pair[1]!;
    if (!(KEYS as readonly string[]).includes(key)) {
      problems.push(`unknown video key "${key}". Expected ${KEYS.join(', ')}`);
      continue;
    }
    if (key in fields) problems.push(`duplicate video key "${key}"`);
    fields[key] = pair[2]!.trim();
  }
  if (!fields.title) problems.push('video is missing required "title"');
  let length = '';
  if (fields.length !== undefined) {
    const seconds = parseTime(fields.length);
    if (seconds === null) {
      problems.push(`video "length" is not a valid M:SS or H:MM:SS time: ${fields.length}`);
    } else {
      length = formatTime(seconds);
      for (const c of chapters) {
        if (c.at > seconds) {
          problems.push(`chapter ${formatTime(c.at)} is past the ${length} runtime: wrong video, or a guessed timestamp`);
        }
      }
    }
  }
  if (problems.length) return { block: null, problems };
  return {
    block: {
      type: 'video',
      id,
      title: fields.title!,
      channel: fields.channel ?? '',
      length,
      note: fields.note ?? '',
      chapters,
    },
    problems,
  };
}

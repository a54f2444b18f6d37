// The checks of the content files shipped with interview practice (read at build time): each
// problem names the file and the field, so that a bad file fails the build with a line that says
// what to fix.

export interface ContentFile {
  // The path inside the content folder, with '/' between folders.
  path: string;
  text: string;
}

export type Record_ = Record<string, unknown>;

export function isObject(v: unknown): v is Record_ {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

export class ContentProblems {
  readonly list: string[] = [];

  add(where: string, message: string): void {
    this.list.push(`${where}: ${message}`);
  }

  // The file's JSON, or undefined (and a problem) when it has none.
  json(files: readonly ContentFile[], path: string): unknown {
    const file = files.find((f) => f.path === path);
    if (!file) {
      this.add(path, 'missing');
      return undefined;
    }
    try {
      return JSON.parse(file.text) as unknown;
    } catch (error) {
      this.add(path, `not valid JSON (${error instanceof Error ? error.message : String(error)})`);
      return undefined;
    }
  }

  // Files the content does not know.
  onlyFiles(files: readonly ContentFile[], known: readonly string[]): void {
    for (const file of files) if (!known.includes(file.path)) this.add(file.path, `unknown file (the content is ${known.join(', ')})`);
  }

  // Keys the record may not have.
  onlyKeys(where: string, record: Record_, known: readonly string[]): void {
    for (const key of Object.keys(record)) if (!known.includes(key)) this.add(where, `unknown field "${key}"`);
  }

  text(where: string, v: unknown): v is string {
    if (typeof v === 'string' && v.trim() !== '' && v === v.trim()) return true;
    this.add(where, typeof v === 'string' ? 'must be a text without blanks around it' : 'must be a text');
    return false;
  }

  count(where: string, v: unknown): v is number {
    if (typeof v === 'number' && Number.isInteger(v) && v > 0) return true;
    this.add(where, 'must be a whole number above 0');
    return false;
  }

  oneOf<T extends string>(where: string, v: unknown, allowed: readonly T[]): v is T {
    if (typeof v === 'string' && (allowed as readonly string[]).includes(v)) return true;
    this.add(where, `must be one of ${allowed.join(', ')}`);
    return false;
  }

  texts(where: string, v: unknown): v is string[] {
    if (Array.isArray(v) && v.length > 0) return v.every((x, i) => this.text(`${where}[${i}]`, x));
    this.add(where, 'must be a list of texts, not empty');
    return false;
  }
}

// A stand-in for the program's bridge in component and unit tests. It behaves like the real one
// where tests can tell: arguments and results cross as JSON text (so `undefined` keys vanish,
// Dates become texts, a missing result becomes null) except the bytes of a call (ArrayBuffers and
// their views), which the handler gets as a Uint8Array, and the bytes a result sends apart (see
// replyBytes), which the page gets as a Uint8Array, while other bytes in a result or an event
// become arrays of numbers; failures reject with one text, plugin
// commands pass the same per-window permission set the program compiles in, a plugin the
// program lacks rejects with the shell's words, and event handlers are dropped at once while the
// back end hears of it later.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { CommandArgs, CommandName, CommandResult } from '../commands';
import type { BridgeEvent, TavelinHost } from '../host';
import { setBridgeHost } from '../host';

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export type CommandHandler<K extends CommandName> = (args: CommandArgs<K>, call: { label: string }) => CommandResult<K> | Promise<CommandResult<K>>;

export type CommandHandlers = { [K in CommandName]?: CommandHandler<K> };

// Something that answers the SQL plugin's commands, such as the SQL test database.
export interface SqlAdapter {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
}

export interface FakePageApiOptions {
  label?: string;
  commands?: CommandHandlers;
  sql?: SqlAdapter;
  // Plugins that exist although no handler is given (their commands then reject "not found").
  plugins?: string[];
}

interface Capability {
  windows: string[];
  permissions: Record<string, string[]>;
}

const CAPABILITY_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../../../../config/capabilities');
let capabilities: Capability[] | null = null;

// Every capability file, as the program embeds them.
function permissions(): Capability[] {
  capabilities ??= readdirSync(CAPABILITY_DIR)
    .filter((name) => name.endsWith('.json'))
    .map((name) => JSON.parse(readFileSync(join(CAPABILITY_DIR, name), 'utf8')) as Capability);
  return capabilities;
}

// What the program allows `label` to call of `plugin`: any capability naming the window may grant
// it.
export function pluginAllowed(label: string, plugin: string, command: string): boolean {
  const mine = permissions().filter((cap) => cap.windows.includes(label));
  if (mine.length === 0) return false;
  return mine.some((cap) => cap.permissions[plugin]?.includes(command) ?? false);
}

function bytesOf(value: unknown): Uint8Array | null {
  if (value instanceof ArrayBuffer) return new Uint8Array(value.slice(0));
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer.slice(value.byteOffset, value.byteOffset + value.byteLength));
  return null;
}

// A result or an event payload, as the program writes it.
function throughJson<T>(value: T): T {
  const text = JSON.stringify(value === undefined ? null : value, (_key, v: unknown) => {
    const bytes = bytesOf(v);
    return bytes ? Array.from(bytes) : v;
  });
  return JSON.parse(text ?? 'null') as T;
}

const BYTES = '\u0000bytes';

// Bytes a command sends apart from its result's text, as a native command that replies with
// bytes does (the http plugin's bodies): a handler returns replyBytes(b) where the page is to
// get a Uint8Array.
const apart = new WeakSet<Uint8Array>();
export function replyBytes(bytes: Uint8Array): Uint8Array {
  const own = new Uint8Array(bytes);
  apart.add(own);
  return own;
}

// A result, as the program sends it: the bytes sent apart come back as copies, others as arrays.
function resultThroughJson<T>(value: T): T {
  const parts: Uint8Array[] = [];
  const text = JSON.stringify(value === undefined ? null : value, (_key, v: unknown) => {
    if (v instanceof Uint8Array && apart.has(v)) {
      parts.push(new Uint8Array(v));
      return { [BYTES]: parts.length - 1 };
    }
    const bytes = bytesOf(v);
    return bytes ? Array.from(bytes) : v;
  });
  return JSON.parse(text ?? 'null', (_key, v: unknown) => restoreBytes(v, parts)) as T;
}

// A marker {"\u0000bytes": i} stands for part i.
function restoreBytes(v: unknown, parts: Uint8Array[]): unknown {
  if (!v || typeof v !== 'object' || Array.isArray(v)) return v;
  const index = (v as Record<string, unknown>)[BYTES];
  return typeof index === 'number' && Object.keys(v).length === 1 ? parts[index] : v;
}

// A call, as the bridge sends it: the bytes apart (a copy, as an upload is), the rest as text.
function callThroughJson<T>(value: T): T {
  const parts: Uint8Array[] = [];
  const text = JSON.stringify(value, (_key, v: unknown) => {
    const bytes = bytesOf(v);
    if (!bytes) return v;
    parts.push(bytes);
    return { [BYTES]: parts.length - 1 };
  });
  return JSON.parse(text, (_key, v: unknown) => restoreBytes(v, parts)) as T;
}

function failureText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export class FakePageApi implements TavelinHost {
  readonly label: string;
  readonly calls: FakeCall[] = [];
  readonly emitted: Array<{ event: string; payload: unknown }> = [];
  readonly unlistened: number[] = [];
  private readonly handlers: Map<string, (args: never, call: { label: string }) => unknown>;
  private readonly plugins: Set<string>;
  private readonly listeners = new Map<string, Map<number, (e: BridgeEvent) => void>>();
  private nextId = 1;

  constructor(private readonly options: FakePageApiOptions = {}) {
    this.label = options.label ?? 'main';
    this.handlers = new Map(Object.entries(options.commands ?? {}) as unknown as Array<[string, (args: never) => unknown]>);
    this.plugins = new Set(['event', ...(options.plugins ?? [])]);
    if (options.sql) this.plugins.add('sql');
    for (const name of this.handlers.keys()) {
      const m = /^plugin:([^|]+)\|/.exec(name);
      if (m?.[1]) this.plugins.add(m[1]);
    }
  }

  // Installs this fake as the page's bridge; returns it for chaining.
  install(): this {
    setBridgeHost(this);
    return this;
  }

  // Replaces or adds one command's handler.
  handle<K extends CommandName>(cmd: K, handler: CommandHandler<K>): this {
    this.handlers.set(cmd, handler as unknown as (args: never) => unknown);
    const m = /^plugin:([^|]+)\|/.exec(cmd);
    if (m?.[1]) this.plugins.add(m[1]);
    return this;
  }

  callsOf(cmd: string): Array<Record<string, unknown>> {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  async invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
    // The real bridge sends {cmd, args} as JSON text (its bytes apart) and parses the reply from JSON.
    const sent = callThroughJson({ cmd, args: args === undefined ? {} : args });
    this.calls.push(sent);
    await Promise.resolve();
    try {
      const result = await this.dispatch(sent.cmd, sent.args);
      return resultThroughJson(result);
    } catch (reason) {
      throw failureText(reason);
    }
  }

  async listen(event: string, handler: (e: BridgeEvent) => void): Promise<() => Promise<null>> {
    await this.invoke('plugin:event|listen', { event });
    const id = this.nextId++;
    let forEvent = this.listeners.get(event);
    if (!forEvent) this.listeners.set(event, (forEvent = new Map()));
    forEvent.set(id, handler);
    return async () => {
      forEvent.delete(id);
      this.unlistened.push(id);
      return null;
    };
  }

  async emit(event: string, payload?: unknown): Promise<void> {
    const p = throughJson(payload === undefined ? null : payload);
    this.emitted.push({ event, payload: p });
    this.deliver(event, p);
  }

  // What the back end does when it sends an event to this window.
  deliver(event: string, payload: unknown): void {
    const p = throughJson(payload);
    for (const [id, h] of [...(this.listeners.get(event) ?? [])]) h({ event, id, payload: p });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  private async dispatch(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    if (cmd.startsWith('plugin:')) {
      const m = /^plugin:([^|]+)\|(.+)$/.exec(cmd);
      if (!m?.[1] || !m[2]) throw `Command ${cmd} not found`;
      const [plugin, command] = [m[1], m[2]];
      if (!this.plugins.has(plugin)) throw `plugin ${plugin} not found`;
      if (!pluginAllowed(this.label, plugin, command)) throw `${cmd} not allowed on window "${this.label}"`;
      if (plugin === 'event') return command === 'listen' ? this.nextId : null;
      if (plugin === 'sql' && this.options.sql && !this.handlers.has(cmd)) return this.options.sql.invoke(cmd, args);
    }
    const handler = this.handlers.get(cmd);
    if (!handler) throw `Command ${cmd} not found`;
    return handler(args as never, { label: this.label });
  }
}

// A stand-in for the shell's injected bridge, for unit tests of code above the bridge.
import type { TavelinHost, Unlisten } from './host';

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

export type FakeCommand = (args: Record<string, unknown> | undefined) => unknown;

export class FakeTavelinHost implements TavelinHost {
  readonly calls: FakeCall[] = [];
  readonly emitted: Array<{ event: string; payload: unknown }> = [];
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();

  constructor(
    readonly label: string | undefined,
    private readonly commands: Record<string, FakeCommand> = {},
  ) {}

  // Like the shell: unknown names and thrown errors reject with the plain text.
  async invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    const fn = this.commands[cmd];
    if (!fn) throw `Command ${cmd} not found`;
    return await fn(args);
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    const h = (p: unknown) => handler(p);
    set.add(h);
    return () => {
      set.delete(h);
    };
  }

  async emit(event: string, payload?: unknown): Promise<void> {
    this.emitted.push({ event, payload });
    this.deliver(event, payload);
  }

  // What the back end does when it emits to this window.
  deliver(event: string, payload: unknown): void {
    for (const h of [...(this.listeners.get(event) ?? [])]) h(payload);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }
}

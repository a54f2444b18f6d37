// A stand-in for the shell's injected bridge, for unit tests of code above the bridge.
import type { BridgeEvent, TavelinHost } from './host';

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

export type FakeCommand = (args: Record<string, unknown> | undefined) => unknown;

export class FakeTavelinHost implements TavelinHost {
  readonly calls: FakeCall[] = [];
  readonly emitted: Array<{ event: string; payload: unknown }> = [];
  readonly unlistened: number[] = [];
  private readonly listeners = new Map<string, Map<number, (e: BridgeEvent) => void>>();
  private nextId = 1;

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

  // Like the shell: the handler is dropped at once, the back end is told asynchronously.
  async listen(event: string, handler: (e: BridgeEvent) => void): Promise<() => Promise<null>> {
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
    this.emitted.push({ event, payload });
    this.deliver(event, payload === undefined ? null : payload);
  }

  // What the back end does when it emits to this window.
  deliver(event: string, payload: unknown): void {
    for (const [id, h] of [...(this.listeners.get(event) ?? [])]) h({ event, id, payload });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }
}

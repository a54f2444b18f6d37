// Background work on a table. A trigger names the jobs that wait together after a change of the
// messages, how long they wait (a newer change starts the wait again) and whether the change
// calls for them at all; a job names how much of the transcript it reads, how much it needs, and
// any gate of its own. Every job runs single-flight: a run asked while one runs is dropped.
import { pageTimers, type Timers } from './timers';

export interface Job<Name extends string> {
  name: Name;
  // The job reads the transcript's last `chars` characters, and runs only on `minChars` or more.
  chars: number;
  minChars: number;
  // Another reason to skip this run; `measured` is the transcript's measure of growth now.
  ready?(measured: number): boolean;
  run(transcript: string, measured: number): Promise<void>;
}

export interface Trigger<Name extends string> {
  jobs: readonly Name[];
  delayMs: number;
  // Whether a change that brought the transcript to `measured` calls for these jobs.
  wanted(measured: number): boolean;
}

export interface TranscriptSource {
  // The heard transcript cut to its last `n` characters.
  transcript(n: number): string;
  measure(): number;
}

export class JobScheduler<Name extends string> {
  private readonly waiting = new Map<Trigger<Name>, unknown>();
  private readonly running = new Set<Name>();
  private readonly byName: Map<Name, Job<Name>>;

  constructor(
    private readonly triggers: readonly Trigger<Name>[],
    jobs: readonly Job<Name>[],
    private readonly source: TranscriptSource,
    private readonly timers: Timers = pageTimers,
  ) {
    this.byName = new Map(jobs.map((j) => [j.name, j]));
  }

  // The messages changed: each trigger that calls for its jobs (re)starts its wait.
  changed(): void {
    const measured = this.source.measure();
    for (const trigger of this.triggers) {
      if (!trigger.wanted(measured)) continue;
      this.clear(trigger);
      this.waiting.set(
        trigger,
        this.timers.set(() => {
          this.waiting.delete(trigger);
          for (const name of trigger.jobs) void this.run(name);
        }, trigger.delayMs),
      );
    }
  }

  // Drops every wait (the page goes away).
  cancel(): void {
    for (const trigger of [...this.waiting.keys()]) this.clear(trigger);
  }

  async run(name: Name): Promise<void> {
    const job = this.byName.get(name);
    if (!job || this.running.has(name)) return;
    const transcript = this.source.transcript(job.chars);
    if (transcript.length < job.minChars) return;
    const measured = this.source.measure();
    if (job.ready && !job.ready(measured)) return;
    this.running.add(name);
    try {
      await job.run(transcript, measured);
    } finally {
      this.running.delete(name);
    }
  }

  private clear(trigger: Trigger<Name>): void {
    if (!this.waiting.has(trigger)) return;
    this.timers.clear(this.waiting.get(trigger));
    this.waiting.delete(trigger);
  }
}

// The texts of the loop screens that follow from a run's state.
import dayjs from 'dayjs';
import relativeTime from 'dayjs/plugin/relativeTime';
import { formatTimeLeft } from '../session/sessionLogic';
import type { LoopStageRun } from './types';

dayjs.extend(relativeTime);

export const FIVE_MINUTES = 5 * 60_000;

export function relativeTo(time: number, now: number): string {
  return dayjs(time).from(now);
}

export interface StatusBadge {
  text: string;
  tone?: 'primary' | 'secondary' | 'destructive';
}

// The badge of a round: its state, or its time left (in the destructive tone in the last five
// minutes).
export function stageStatusBadge(stage: LoopStageRun, now: number): StatusBadge {
  switch (stage.status) {
    case 'pending':
      return { text: 'Not started' };
    case 'in_progress': {
      const left = Math.max(0, (stage.endsAt ?? now) - now);
      return { text: `${formatTimeLeft(left)} left`, tone: left <= FIVE_MINUTES ? 'destructive' : 'primary' };
    }
    case 'completed':
      return { text: 'Done', tone: 'primary' };
    case 'cancelled':
      return stage.cancelReason === 'time' ? { text: 'Out of time', tone: 'destructive' } : { text: 'Cancelled', tone: 'secondary' };
  }
}

// A run's progress: the rounds behind it, and how many of them were cancelled rather than sat,
// so that a loop cut short never reads as one sat through.
function cancelledPart(cancelled: number): string {
  return cancelled > 0 ? `, ${cancelled} cancelled` : '';
}

export function roundsDoneText({ done, total, cancelled }: { done: number; total: number; cancelled: number }): string {
  return `${done} of ${total} rounds done${cancelledPart(cancelled)}`;
}

export function roundsShortText({ done, total, cancelled }: { done: number; total: number; cancelled: number }): string {
  return `${done}/${total} rounds${cancelledPart(cancelled)}`;
}

export function cancelledNote(stage: LoopStageRun): string {
  return stage.cancelReason === 'time' ? 'The clock ran out on this round; it counts as no signal.' : 'You cancelled this round; it counts as no signal.';
}

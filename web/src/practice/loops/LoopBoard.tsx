// One run of a loop: its rounds with their clocks, scores and actions, and at the end the
// committee's call. The run and its actions are `useLoopBoard`'s; this shows them.
import { ArrowLeft, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { Button, Dialog } from '../../ui';
import { Badge } from '../base/parts';
import styles from '../base/practice.module.css';
import { formatLoopDuration, getLoopBlueprint, loopTotalMinutes } from './blueprints';
import { relativeTo, roundsDoneText } from './loopText';
import own from './loops.module.css';
import { LoopRound } from './LoopRound';
import { isLoopFinished, loopAverageScore, loopProgress } from './runStore';
import type { LoopRun, LoopStage, LoopStageRun } from './types';
import { useLoopBoard, type LoopBoardActions } from './useLoopBoard';
import { VerdictSection } from './VerdictSection';

export const DELETE_LOOP_TITLE = 'Delete this loop?';
export const DELETE_LOOP_TEXT = 'The loop and its progress are removed. Individual round reports stay in Results.';

export interface LoopBoardProps extends LoopBoardActions {
  runId: string;
  revision?: number;
  onBack: () => void;
}

// A round of the run with what the blueprint says about it (a round the blueprint no longer has
// keeps its id as title).
function roundsOf(run: LoopRun): Array<{ stageRun: LoopStageRun; stage: LoopStage | null; title: string }> {
  const blueprint = getLoopBlueprint(run.blueprintId);
  return run.stages.map((stageRun) => {
    const stage = blueprint?.stages.find((s) => s.id === stageRun.stageId) ?? null;
    return { stageRun, stage, title: stage?.title ?? stageRun.stageId };
  });
}

export function LoopBoard({ runId, revision = 0, onBack, onSit, onViewResult }: LoopBoardProps) {
  const board = useLoopBoard(runId, revision, { onSit, onViewResult });
  const { run, now } = board;
  const [cancelling, setCancelling] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);

  if (!run) {
    return (
      <section className={styles.stack}>
        <Button variant="ghost" onClick={onBack}>
          <ArrowLeft size={16} /> All loops
        </Button>
        <p className={styles.muted}>This loop is no longer saved.</p>
      </section>
    );
  }

  const rounds = roundsOf(run);
  const progress = loopProgress(run);
  const average = loopAverageScore(run);
  const finished = isLoopFinished(run);
  const cancelTitle = rounds.find((r) => r.stageRun.stageId === cancelling)?.title ?? '';

  return (
    <section className={styles.stack} aria-label="Loop board">
      <div className={styles.spread}>
        <Button variant="ghost" onClick={onBack}>
          <ArrowLeft size={16} /> All loops
        </Button>
        <Button variant="ghost" onClick={() => setDeleting(true)}>
          <Trash2 size={16} /> Delete loop
        </Button>
      </div>
      <div className={styles.stack} style={{ gap: 4 }}>
        <h2 style={{ margin: 0 }}>{run.title}</h2>
        <div className={styles.row}>
          <span className={styles.hint}>{run.level}</span>
          <span className={styles.hint}>{roundsDoneText(progress)}</span>
          <span className={styles.hint}>{formatLoopDuration(loopTotalMinutes(rounds.map((r) => ({ minutes: r.stage?.minutes ?? 0 }))))}</span>
          {average !== null && <Badge>Avg {average.toFixed(1)}/5</Badge>}
          <span className={styles.hint}>Started {relativeTo(run.createdAt, now)}</span>
        </div>
      </div>
      <ol className={own.rounds}>
        {rounds.map(({ stageRun, stage, title }, i) => (
          <LoopRound
            key={stageRun.stageId}
            index={i}
            stageRun={stageRun}
            stage={stage}
            title={title}
            now={now}
            curating={board.curating}
            onStart={(s) => void board.startRound(s)}
            onBackInTheRoom={board.backInTheRoom}
            onCancel={setCancelling}
            onRetake={board.retake}
            onReport={board.openReport}
          />
        ))}
      </ol>
      {finished && run.stages.length > 0 ? (
        <VerdictSection verdict={run.verdict} state={board.verdictState} onRequest={board.askCommittee} />
      ) : (
        <p className={styles.hint}>The committee makes its call once every round is finished, done or cancelled.</p>
      )}
      <Dialog
        open={cancelling !== null}
        onOpenChange={(open) => !open && setCancelling(null)}
        title={`Cancel "${cancelTitle}"?`}
        description="A round can't be paused. A cancelled round counts as no signal in the committee's call; you can retake it later."
        actions={
          <>
            <Button onClick={() => setCancelling(null)}>Keep going</Button>
            <Button
              variant="danger"
              onClick={() => {
                const id = cancelling;
                setCancelling(null);
                board.cancelRound(id);
              }}
            >
              Cancel round
            </Button>
          </>
        }
      />
      <Dialog
        open={deleting}
        onOpenChange={setDeleting}
        title={DELETE_LOOP_TITLE}
        description={DELETE_LOOP_TEXT}
        actions={
          <>
            <Button onClick={() => setDeleting(false)}>Cancel</Button>
            <Button
              variant="danger"
              onClick={() => {
                setDeleting(false);
                board.deleteRun();
                onBack();
              }}
            >
              Delete
            </Button>
          </>
        }
      />
    </section>
  );
}

// The "Full loop" tab: the user's runs, a new run (role, then rounds), the board of one run, and
// a round being sat in a practice session on its own clock.
import { CircleHelp, Plus, Trash2 } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { Button, Dialog, Empty } from '../../ui';
import { Badge } from '../base/parts';
import styles from '../base/practice.module.css';
import { PracticeSession, type SessionCompletion } from '../session/PracticeSession';
import { cancelSpeech } from '../speech/player';
import { formatLoopDuration, getLoopBlueprint, loopTotalMinutes } from './blueprints';
import { openLoopIntro } from './introStore';
import { LoopBoard, DELETE_LOOP_TEXT, DELETE_LOOP_TITLE } from './LoopBoard';
import { LoopIntro } from './LoopIntro';
import { LoopPicker } from './LoopPicker';
import { relativeTo, roundsShortText } from './loopText';
import own from './loops.module.css';
import {
  cancelLoopStage,
  completeLoopStage,
  createLoopRun,
  deleteLoopRun,
  getLoopRun,
  isLoopFinished,
  listLoopRuns,
  loopProgress,
  loopStageRun,
  resetLoopStage,
} from './runStore';
import { StageBuilder } from './StageBuilder';
import { LOOP_DECISION_LABELS, isOffer, type LoopBlueprint, type LoopRun } from './types';
import { useLoopClock } from './useLoopClock';
import type { InterviewTemplate } from '../templates/templates';

export interface LoopScreenProps {
  onSessionChange: (running: boolean) => void;
  onViewResult: (resultId: string) => void;
  revision?: number;
}

type View =
  | { kind: 'list' }
  | { kind: 'pick' }
  | { kind: 'build'; blueprint: LoopBlueprint }
  | { kind: 'board'; runId: string }
  | { kind: 'sit'; runId: string; stageId: string; template: InterviewTemplate; startedAt: number | undefined; endsAt: number | undefined; sitting: number };

// The board a window last showed, so that coming back from a round's report opens it again.
let lastBoard: string | null = null;

function runMinutes(run: LoopRun): number {
  const blueprint = getLoopBlueprint(run.blueprintId);
  return loopTotalMinutes(run.stages.map((s) => ({ minutes: blueprint?.stages.find((b) => b.id === s.stageId)?.minutes ?? 0 })));
}

function RunCard({ run, now, onOpen, onDelete }: { run: LoopRun; now: number; onOpen: () => void; onDelete: () => void }) {
  const progress = loopProgress(run);
  const finished = isLoopFinished(run);
  return (
    <article className={styles.card} data-testid="loop-run">
      <div className={styles.spread}>
        <h3>{run.title}</h3>
        {run.verdict && <Badge tone={isOffer(run.verdict.decision) ? 'primary' : 'destructive'}>{LOOP_DECISION_LABELS[run.verdict.decision]}</Badge>}
      </div>
      <span className={styles.hint}>{run.level}</span>
      <span className={styles.hint}>
        {roundsShortText(progress)} · {formatLoopDuration(runMinutes(run))}
      </span>
      <span className={styles.hint}>
        {finished ? 'Finished' : 'Updated'} {relativeTo(run.updatedAt, now)}
      </span>
      <div className={styles.spread}>
        <Button size="sm" variant="primary" onClick={onOpen}>
          {finished ? 'See the decision' : 'Continue'}
        </Button>
        <Button size="icon" variant="ghost" aria-label="Delete loop" onClick={onDelete}>
          <Trash2 size={16} />
        </Button>
      </div>
    </article>
  );
}

export function LoopScreen({ onSessionChange, onViewResult, revision = 0 }: LoopScreenProps) {
  const [view, setView] = useState<View>(() => (lastBoard && getLoopRun(lastBoard) ? { kind: 'board', runId: lastBoard } : { kind: 'list' }));
  const [tick, setTick] = useState(0);
  const refresh = () => setTick((t) => t + 1);
  const listing = view.kind === 'list';
  const runs = useMemo(() => (listing ? listLoopRuns() : []), [listing, revision, tick]); // eslint-disable-line react-hooks/exhaustive-deps
  const [deleting, setDeleting] = useState<string | null>(null);
  const sitting = view.kind === 'sit';

  useEffect(() => {
    lastBoard = view.kind === 'board' || view.kind === 'sit' ? view.runId : null;
  }, [view]);
  useEffect(() => {
    onSessionChange(sitting);
  }, [sitting, onSessionChange]);
  useEffect(() => () => onSessionChange(false), [onSessionChange]);

  const ticking = listing && runs.some((r) => r.stages.some((s) => s.status === 'in_progress'));
  const now = useLoopClock(ticking, (t) => {
    if (runs.some((r) => r.stages.some((s) => s.status === 'in_progress' && s.endsAt !== undefined && s.endsAt <= t))) refresh();
  });

  const toBoard = (runId: string) => setView({ kind: 'board', runId });

  const sit = (runId: string, stageId: string) => {
    const stage = getLoopRun(runId) && loopStageRun(getLoopRun(runId)!, stageId);
    if (!stage?.template) return;
    setView({ kind: 'sit', runId, stageId, template: stage.template, startedAt: stage.startedAt, endsAt: stage.endsAt, sitting: Date.now() });
  };

  if (view.kind === 'sit') {
    const run = getLoopRun(view.runId);
    const index = run?.stages.findIndex((s) => s.stageId === view.stageId) ?? -1;
    const title = getLoopBlueprint(run?.blueprintId ?? '')?.stages.find((s) => s.id === view.stageId)?.title ?? view.stageId;
    const completed = ({ assessment, turns, resultId, timedOut }: SessionCompletion) => {
      if (assessment) {
        completeLoopStage(view.runId, view.stageId, {
          score: assessment.overallScore,
          summary: assessment.overallSummary,
          resultId,
          answered: turns.length,
          ranOutOfTime: timedOut,
          askedQuestions: turns.map((t) => t.question),
          startedAt: view.startedAt,
        });
      } else {
        cancelLoopStage(view.runId, view.stageId, 'time', Date.now(), view.startedAt);
      }
    };
    return (
      <section className={styles.stack} aria-label="Loop round">
        <div className={own.banner} data-testid="loop-round-banner">
          <div className={styles.stack} style={{ gap: 2 }}>
            <strong>
              Round {index + 1} · {title}
            </strong>
            <p className={styles.hint}>This round can't be paused. Leaving keeps the clock running; cancel it from the board if you need to stop.</p>
          </div>
          <Button
            onClick={() => {
              cancelSpeech();
              toBoard(view.runId);
            }}
          >
            Back to the loop
          </Button>
        </div>
        <PracticeSession
          key={view.sitting}
          template={view.template}
          deadlineAt={view.endsAt}
          onExit={() => toBoard(view.runId)}
          onRestart={() => {
            resetLoopStage(view.runId, view.stageId);
            toBoard(view.runId);
          }}
          onCompleted={completed}
        />
      </section>
    );
  }

  if (view.kind === 'board') {
    return <LoopBoard runId={view.runId} revision={revision} onBack={() => setView({ kind: 'list' })} onSit={sit} onViewResult={onViewResult} />;
  }

  if (view.kind === 'pick') {
    return <LoopPicker onPick={(blueprint) => setView({ kind: 'build', blueprint })} onBack={() => setView({ kind: 'list' })} />;
  }

  if (view.kind === 'build') {
    return (
      <StageBuilder
        blueprint={view.blueprint}
        onBack={() => setView({ kind: 'pick' })}
        onStart={(stageIds) => {
          const run = createLoopRun({ blueprint: view.blueprint, stageIds });
          if (run) toBoard(run.id);
        }}
      />
    );
  }

  return (
    <section className={styles.stack} aria-label="Full interview loop">
      <div className={styles.spread}>
        <h2 style={{ margin: 0 }}>Full interview loop</h2>
        <div className={styles.row}>
          <Button variant="ghost" onClick={openLoopIntro}>
            <CircleHelp size={16} /> How it works
          </Button>
          <Button variant="primary" onClick={() => setView({ kind: 'pick' })}>
            <Plus size={16} /> New loop
          </Button>
        </div>
      </div>
      <LoopIntro />
      {runs.length === 0 ? (
        <div className={styles.stack} style={{ alignItems: 'center' }}>
          <Empty title="No loops yet" description="Rehearse a whole hiring process: every round on its own clock, then the committee's call." />
          <div className={styles.row}>
            <Button variant="primary" onClick={() => setView({ kind: 'pick' })}>
              Start a loop
            </Button>
            <Button variant="ghost" onClick={openLoopIntro}>
              See how it works
            </Button>
          </div>
        </div>
      ) : (
        <div className={styles.grid}>
          {runs.map((run) => (
            <RunCard key={run.id} run={run} now={now} onOpen={() => toBoard(run.id)} onDelete={() => setDeleting(run.id)} />
          ))}
        </div>
      )}
      <Dialog
        open={deleting !== null}
        onOpenChange={(open) => !open && setDeleting(null)}
        title={DELETE_LOOP_TITLE}
        description={DELETE_LOOP_TEXT}
        actions={
          <>
            <Button onClick={() => setDeleting(null)}>Cancel</Button>
            <Button
              variant="danger"
              onClick={() => {
                if (deleting) deleteLoopRun(deleting);
                setDeleting(null);
                refresh();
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

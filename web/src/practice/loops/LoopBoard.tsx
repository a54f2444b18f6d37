// One run of a loop: its rounds with their clocks, scores and actions, and at the end the
// committee's call.
import { ArrowLeft, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { userFacingMessage } from '../../ai';
import { Button, Dialog, toast } from '../../ui';
import { Badge, ScoreBadge } from '../parts';
import styles from '../practice.module.css';
import { getInterviewResult } from '../session/results';
import { formatLoopDuration, getLoopBlueprint, loopTotalMinutes } from './blueprints';
import { curateLoopStage } from './curate';
import { cancelledNote, relativeTo, roundsDoneText, stageStatusBadge } from './loopText';
import own from './loops.module.css';
import {
  cancelLoopStage,
  deleteLoopRun,
  getLoopRun,
  isLoopFinished,
  listLoopRuns,
  loopAverageScore,
  loopProgress,
  loopStageRun,
  resetLoopStage,
  saveLoopVerdict,
  startLoopStage,
} from './runStore';
import { LOOP_STAGE_KIND_LABELS, type LoopRun, type LoopStage, type LoopStageRun, type LoopVerdict } from './types';
import { useLoopClock } from './useLoopClock';
import { generateLoopVerdict } from './verdict';
import { VerdictSection, type VerdictState } from './VerdictSection';

export const START_FAILED = "Couldn't start that round.";
export const CURATION_FAILED = "Couldn't prepare that round's questions.";
export const QUESTIONS_WRAPPED = "You've had every question in this round, starting the set again.";
export const QUESTIONS_MISSING = "This round's questions are missing. Cancel and retake it.";
export const REPORT_GONE = "That round's report is no longer saved";
export const DELETE_LOOP_TITLE = 'Delete this loop?';
export const DELETE_LOOP_TEXT = 'The loop and its progress are removed. Individual round reports stay in Results.';

export interface LoopBoardProps {
  runId: string;
  revision?: number;
  onBack: () => void;
  // Opens the practice session of a round that is in progress.
  onSit: (runId: string, stageId: string) => void;
  onViewResult: (resultId: string) => void;
}

function listed(runId: string): LoopRun | null {
  return listLoopRuns().find((r) => r.id === runId) ?? null;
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
  // Every change goes through the store; `tick` asks for a fresh listing after it.
  const [tick, setTick] = useState(0);
  const refresh = useCallback(() => setTick((t) => t + 1), []);
  const stored = useMemo(() => listed(runId), [runId, revision, tick]); // eslint-disable-line react-hooks/exhaustive-deps
  // A verdict that could not be stored is still shown.
  const [unsaved, setUnsaved] = useState<LoopVerdict | null>(null);
  const run = stored && !stored.verdict && unsaved && isLoopFinished(stored) ? { ...stored, verdict: unsaved } : stored;
  const [curating, setCurating] = useState<string | null>(null);
  const [cancelling, setCancelling] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [verdictState, setVerdictState] = useState<VerdictState>({ kind: 'idle' });
  const alive = useRef(true);
  const request = useRef<AbortController | null>(null);
  const autoDecided = useRef(false);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      request.current?.abort();
      // An aborted call is asked again if the board comes back.
      autoDecided.current = false;
    };
  }, []);

  const ticking = run?.stages.some((s) => s.status === 'in_progress') ?? false;
  // A round whose time just ran out is expired (and written) by a fresh listing.
  const now = useLoopClock(ticking, (t) => {
    if (run?.stages.some((s) => s.status === 'in_progress' && s.endsAt !== undefined && s.endsAt <= t)) refresh();
  });

  const decide = useCallback(
    async (current: LoopRun) => {
      request.current?.abort();
      const controller = new AbortController();
      request.current = controller;
      setVerdictState({ kind: 'waiting' });
      try {
        const verdict = await generateLoopVerdict({ run: current, signal: controller.signal });
        if (!alive.current || controller.signal.aborted) return;
        if (!saveLoopVerdict(current.id, verdict)) setUnsaved(verdict);
        setVerdictState({ kind: 'idle' });
        refresh();
      } catch (reason) {
        if (!alive.current || controller.signal.aborted) return;
        setVerdictState({ kind: 'failed', message: userFacingMessage(reason) });
      }
    },
    [refresh],
  );

  // A finished run without a verdict gets one, once per opening of the board.
  useEffect(() => {
    if (!stored || stored.verdict || stored.stages.length === 0 || !isLoopFinished(stored) || autoDecided.current) return;
    autoDecided.current = true;
    void decide(stored);
  }, [stored, decide]);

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
  const blueprint = getLoopBlueprint(run.blueprintId);

  const startRound = async (stage: LoopStage) => {
    setCurating(stage.id);
    const fresh = getLoopRun(run.id) ?? run;
    let curated: Awaited<ReturnType<typeof curateLoopStage>>;
    try {
      if (!blueprint) throw new Error('unknown loop');
      curated = await curateLoopStage({ blueprint, stage, run: fresh });
    } catch (reason) {
      console.warn('Curating a loop round failed:', reason);
      if (alive.current) setCurating(null);
      toast(CURATION_FAILED, { variant: 'error' });
      return;
    }
    if (!alive.current) return;
    setCurating(null);
    const started = startLoopStage(run.id, stage, curated.template);
    refresh();
    if (!started || loopStageRun(started, stage.id)?.status !== 'in_progress') {
      toast(START_FAILED, { variant: 'error' });
      return;
    }
    if (curated.wrapped) toast(QUESTIONS_WRAPPED, { variant: 'info' });
    onSit(run.id, stage.id);
  };

  const backInTheRoom = (stageRun: LoopStageRun) => {
    if (!stageRun.template) {
      toast(QUESTIONS_MISSING, { variant: 'error' });
      return;
    }
    onSit(run.id, stageRun.stageId);
  };

  const openReport = (resultId: string | undefined) => {
    if (resultId && getInterviewResult(resultId)) onViewResult(resultId);
    else toast(REPORT_GONE, { variant: 'error' });
  };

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
        {rounds.map(({ stageRun, stage, title }, i) => {
          const badge = stageStatusBadge(stageRun, now);
          return (
            <li key={stageRun.stageId} className={own.round} data-status={stageRun.status} data-testid={`round-${stageRun.stageId}`}>
              <div className={own.roundMain}>
                <span className={own.roundIndex}>Round {i + 1}</span>
                <strong>{title}</strong>
                <span className={styles.hint}>
                  {stage ? `${LOOP_STAGE_KIND_LABELS[stage.kind]} · ${stage.minutes} min` : ''}
                </span>
                {stageRun.status === 'cancelled' && (
                  <span className={styles.hint}>
                    {cancelledNote(stageRun)} Retake it to clear that.
                  </span>
                )}
              </div>
              <div className={styles.row}>
                <Badge tone={badge.tone}>
                  <span data-testid="round-status">{badge.text}</span>
                </Badge>
                {stageRun.status === 'completed' && typeof stageRun.score === 'number' && <ScoreBadge score={stageRun.score} />}
                {stageRun.status === 'completed' && (
                  <Button size="sm" variant="ghost" onClick={() => openReport(stageRun.resultId)}>
                    Report
                  </Button>
                )}
                {stageRun.status === 'pending' && stage && (
                  <Button size="sm" variant="primary" disabled={curating !== null} onClick={() => void startRound(stage)}>
                    {curating === stage.id ? 'Curating…' : 'Start round'}
                  </Button>
                )}
                {stageRun.status === 'in_progress' && (
                  <>
                    <Button size="sm" variant="primary" onClick={() => backInTheRoom(stageRun)}>
                      Back in the room
                    </Button>
                    <Button size="sm" onClick={() => setCancelling(stageRun.stageId)}>
                      Cancel round
                    </Button>
                  </>
                )}
                {(stageRun.status === 'completed' || stageRun.status === 'cancelled') && (
                  <Button size="sm" onClick={() => {
                      resetLoopStage(run.id, stageRun.stageId);
                      setUnsaved(null);
                      refresh();
                    }}>
                    Retake
                  </Button>
                )}
              </div>
            </li>
          );
        })}
      </ol>
      {finished && run.stages.length > 0 ? (
        <VerdictSection verdict={run.verdict} state={verdictState} onRequest={() => void decide(run)} />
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
                if (id) cancelLoopStage(run.id, id, 'user');
                refresh();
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
                deleteLoopRun(run.id);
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


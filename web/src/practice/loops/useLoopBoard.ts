// The state of one run's board: the run as the store holds it (with a committee's call that could
// not be stored), the round whose questions are being prepared, the call being asked for, and the
// actions on the rounds. Every change goes through the store and the board reads the run again.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { userFacingMessage } from '../../ai';
import { toast } from '../../ui';
import { getInterviewResult } from '../results/results';
import { getLoopBlueprint } from './blueprints';
import { curateLoopStage } from './curate';
import { cancelLoopStage, deleteLoopRun, getLoopRun, isLoopFinished, listLoopRuns, loopStageRun, resetLoopStage, saveLoopVerdict, startLoopStage } from './runStore';
import type { LoopRun, LoopStage, LoopStageRun, LoopVerdict } from './types';
import { useLoopClock } from './useLoopClock';
import { generateLoopVerdict } from './verdict';
import type { VerdictState } from './VerdictSection';

export const START_FAILED = "Couldn't start that round.";
export const CURATION_FAILED = "Couldn't prepare that round's questions.";
export const QUESTIONS_WRAPPED = "You've had every question in this round, starting the set again.";
export const QUESTIONS_MISSING = "This round's questions are missing. Cancel and retake it.";
export const REPORT_GONE = "That round's report is no longer saved";

export interface LoopBoardActions {
  // Opens the practice session of a round that is in progress.
  onSit: (runId: string, stageId: string) => void;
  onViewResult: (resultId: string) => void;
}

function listed(runId: string): LoopRun | null {
  return listLoopRuns().find((r) => r.id === runId) ?? null;
}

export function useLoopBoard(runId: string, revision: number, { onSit, onViewResult }: LoopBoardActions) {
  // Every change goes through the store; `tick` asks for a fresh listing after it.
  const [tick, setTick] = useState(0);
  const refresh = useCallback(() => setTick((t) => t + 1), []);
  const stored = useMemo(() => listed(runId), [runId, revision, tick]); // eslint-disable-line react-hooks/exhaustive-deps
  // A verdict that could not be stored is still shown.
  const [unsaved, setUnsaved] = useState<LoopVerdict | null>(null);
  const run = stored && !stored.verdict && unsaved && isLoopFinished(stored) ? { ...stored, verdict: unsaved } : stored;
  const [curating, setCurating] = useState<string | null>(null);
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

  // The actions on the run as shown.
  const startRound = async (stage: LoopStage) => {
    if (!run) return;
    setCurating(stage.id);
    const blueprint = getLoopBlueprint(run.blueprintId);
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
    if (!run) return;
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

  const retake = (stageId: string) => {
    if (!run) return;
    resetLoopStage(run.id, stageId);
    setUnsaved(null);
    refresh();
  };

  const cancelRound = (stageId: string | null) => {
    if (run && stageId) cancelLoopStage(run.id, stageId, 'user');
    refresh();
  };

  const deleteRun = () => {
    if (run) deleteLoopRun(run.id);
  };

  const askCommittee = () => {
    if (run) void decide(run);
  };

  return { run, now, curating, verdictState, askCommittee, startRound, backInTheRoom, openReport, retake, cancelRound, deleteRun };
}

// One round on a loop's board: its place, kind and length, its status, score and actions.
import { Button } from '../../ui';
import { Badge, ScoreBadge } from '../base/parts';
import styles from '../base/practice.module.css';
import { cancelledNote, stageStatusBadge } from './loopText';
import own from './loops.module.css';
import { LOOP_STAGE_KIND_LABELS, type LoopStage, type LoopStageRun } from './types';

export interface LoopRoundProps {
  index: number;
  stageRun: LoopStageRun;
  // What the blueprint says of the round (none when the blueprint no longer has it).
  stage: LoopStage | null;
  title: string;
  now: number;
  // The round whose questions are being prepared, if any.
  curating: string | null;
  onStart: (stage: LoopStage) => void;
  onBackInTheRoom: (stageRun: LoopStageRun) => void;
  onCancel: (stageId: string) => void;
  onRetake: (stageId: string) => void;
  onReport: (resultId: string | undefined) => void;
}

export function LoopRound({ index, stageRun, stage, title, now, curating, onStart, onBackInTheRoom, onCancel, onRetake, onReport }: LoopRoundProps) {
  const badge = stageStatusBadge(stageRun, now);
  return (
    <li className={own.round} data-status={stageRun.status} data-testid={`round-${stageRun.stageId}`}>
      <div className={own.roundMain}>
        <span className={own.roundIndex}>Round {index + 1}</span>
        <strong>{title}</strong>
        <span className={styles.hint}>{stage ? `${LOOP_STAGE_KIND_LABELS[stage.kind]} · ${stage.minutes} min` : ''}</span>
        {stageRun.status === 'cancelled' && <span className={styles.hint}>{cancelledNote(stageRun)} Retake it to clear that.</span>}
      </div>
      <div className={styles.row}>
        <Badge tone={badge.tone}>
          <span data-testid="round-status">{badge.text}</span>
        </Badge>
        {stageRun.status === 'completed' && typeof stageRun.score === 'number' && <ScoreBadge score={stageRun.score} />}
        {stageRun.status === 'completed' && (
          <Button size="sm" variant="ghost" onClick={() => onReport(stageRun.resultId)}>
            Report
          </Button>
        )}
        {stageRun.status === 'pending' && stage && (
          <Button size="sm" variant="primary" disabled={curating !== null} onClick={() => onStart(stage)}>
            {curating === stage.id ? 'Curating…' : 'Start round'}
          </Button>
        )}
        {stageRun.status === 'in_progress' && (
          <>
            <Button size="sm" variant="primary" onClick={() => onBackInTheRoom(stageRun)}>
              Back in the room
            </Button>
            <Button size="sm" onClick={() => onCancel(stageRun.stageId)}>
              Cancel round
            </Button>
          </>
        )}
        {(stageRun.status === 'completed' || stageRun.status === 'cancelled') && (
          <Button size="sm" onClick={() => onRetake(stageRun.stageId)}>
            Retake
          </Button>
        )}
      </div>
    </li>
  );
}

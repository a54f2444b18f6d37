// The roles a loop can be sat for, by family: each card opens the round selector.
import { ArrowLeft } from 'lucide-react';
import { Button } from '../../ui';
import styles from '../base/practice.module.css';
import { formatLoopDuration, loopBlueprintsByFamily, loopTotalMinutes } from './blueprints';
import own from './loops.module.css';
import type { LoopBlueprint } from './types';

export function LoopPicker({ onPick, onBack }: { onPick: (blueprint: LoopBlueprint) => void; onBack: () => void }) {
  return (
    <section className={styles.stack} aria-label="Pick a role">
      <div className={styles.spread}>
        <h2 style={{ margin: 0 }}>Pick the role</h2>
        <Button variant="ghost" onClick={onBack}>
          <ArrowLeft size={16} /> All loops
        </Button>
      </div>
      {loopBlueprintsByFamily()
        .filter((f) => f.blueprints.length > 0)
        .map((f) => (
          <div key={f.family} className={own.family}>
            <h3>{f.label}</h3>
            <div className={styles.grid}>
              {f.blueprints.map((b) => (
                <button key={b.id} type="button" className={`${styles.card} ${own.blueprintCard}`} onClick={() => onPick(b)} data-testid={`blueprint-${b.id}`}>
                  <h4>{b.title}</h4>
                  <span className={styles.hint}>{b.level}</span>
                  <p className={own.summary}>{b.summary}</p>
                  <span className={styles.hint}>
                    {b.stages.length} rounds · {formatLoopDuration(loopTotalMinutes(b.stages))}
                  </span>
                </button>
              ))}
            </div>
          </div>
        ))}
    </section>
  );
}

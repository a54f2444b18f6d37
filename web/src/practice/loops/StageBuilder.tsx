// The rounds of the chosen loop, all selected at first; the user keeps the ones to sit.
import { ArrowLeft } from 'lucide-react';
import { useState } from 'react';
import { Button } from '../../ui';
import styles from '../base/practice.module.css';
import { formatLoopDuration, loopTotalMinutes } from './blueprints';
import own from './loops.module.css';
import { LOOP_STAGE_KIND_LABELS, type LoopBlueprint } from './types';

export function StageBuilder({ blueprint, onStart, onBack }: { blueprint: LoopBlueprint; onStart: (stageIds: string[]) => void; onBack: () => void }) {
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set(blueprint.stages.map((s) => s.id)));
  const chosen = blueprint.stages.filter((s) => selected.has(s.id));
  const toggle = (id: string) =>
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  return (
    <section className={styles.stack} aria-label="Choose the rounds">
      <div className={styles.spread}>
        <div className={styles.stack} style={{ gap: 4 }}>
          <h2 style={{ margin: 0 }}>{blueprint.title}</h2>
          <span className={styles.hint}>{blueprint.level}</span>
        </div>
        <Button variant="ghost" onClick={onBack}>
          <ArrowLeft size={16} /> Back
        </Button>
      </div>
      <p className={own.summary}>{blueprint.summary}</p>
      <p className={styles.hint}>Modeled on: {blueprint.modeledOn}. Representative of how these loops are run, not any one company's process.</p>
      <ul className={own.rounds}>
        {blueprint.stages.map((s) => (
          <li key={s.id} className={own.round}>
            <label className={own.toggle}>
              <input type="checkbox" checked={selected.has(s.id)} onChange={() => toggle(s.id)} />
              <span className={own.roundMain}>
                <strong>{s.title}</strong>
                <span className={styles.hint}>
                  {LOOP_STAGE_KIND_LABELS[s.kind]} · {s.minutes} min
                </span>
                <span className={styles.muted}>{s.signal}</span>
              </span>
            </label>
          </li>
        ))}
      </ul>
      <div className={styles.spread}>
        <span className={styles.hint}>
          {chosen.length} of {blueprint.stages.length} rounds · {formatLoopDuration(loopTotalMinutes(chosen))}
        </span>
        <Button variant="primary" disabled={chosen.length === 0} onClick={() => onStart(chosen.map((s) => s.id))}>
          Start this loop
        </Button>
      </div>
    </section>
  );
}

import { Check, Ellipsis } from 'lucide-react';
import type { Persona } from '../data';
import { Button, Menu } from '../ui';
import { firstLines, formatStoredDate } from './personaList';
import styles from './personas.module.css';

export function PersonaCard({
  persona,
  selected,
  onSelect,
  onEdit,
  onDelete,
}: {
  persona: Persona;
  selected: boolean;
  onSelect: () => void;
  onEdit: () => void;
  onDelete: () => void;
}) {
  return (
    <li className={styles.card} data-selected={selected || undefined} data-testid="persona-card">
      <button type="button" className={styles.cardMain} onClick={onSelect} aria-pressed={selected}>
        <span className={styles.cardHead}>
          <span className={styles.cardTitle}>{persona.name}</span>
          {selected && <Check size={16} aria-label="Selected" className={styles.check} />}
        </span>
        <span className={styles.cardText}>{firstLines(persona.prompt)}</span>
        <span className={styles.cardDate}>{formatStoredDate(persona.created_at)}</span>
      </button>
      <div className={styles.cardMenu}>
        <Menu
          trigger={
            <Button variant="ghost" size="icon" aria-label={`Actions for ${persona.name}`}>
              <Ellipsis size={16} />
            </Button>
          }
          items={[
            { label: 'Edit', onSelect: onEdit },
            { label: 'Delete', onSelect: onDelete },
          ]}
        />
      </div>
    </li>
  );
}

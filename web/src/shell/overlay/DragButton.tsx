import { GripVertical } from 'lucide-react';
import { DRAG_REGION_ATTRIBUTE, invoke } from '../../bridge';
import styles from './overlay.module.css';

// Dragging it moves the overlay window (the shell runs the move); a double-click puts the
// overlay back at the top centre of the screen the pointer is on.
export function DragButton() {
  const recenter = () => {
    invoke('center_overlay').catch((error: unknown) => console.error('Failed to center the overlay:', error));
  };
  return (
    <button
      type="button"
      className={`${styles.iconButton} ${styles.dragButton}`}
      data-testid="drag-handle"
      aria-label="Drag to move"
      title="Drag to move the panel. Double-click to re-center it"
      onDoubleClick={recenter}
      {...{ [DRAG_REGION_ATTRIBUTE]: 'true' }}
    >
      <GripVertical size={16} aria-hidden="true" />
    </button>
  );
}

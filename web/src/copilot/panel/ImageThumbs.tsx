// The images that go with the next question, each with its remove button: the toolbar's
// attachments and the chat column's.
import { X } from 'lucide-react';
import styles from './panel.module.css';

export function ImageThumbs({ images, onRemove }: { images: readonly string[]; onRemove(index: number): void }) {
  return (
    <div className={styles.thumbs}>
      {images.map((image, i) => (
        <span key={`${i}-${image.slice(0, 16)}`} className={styles.thumb}>
          <img src={`data:image/png;base64,${image}`} alt={`Attachment ${i + 1}`} />
          <button type="button" aria-label="Remove attachment" onClick={() => onRemove(i)}>
            <X size={10} aria-hidden="true" />
          </button>
        </span>
      ))}
    </div>
  );
}

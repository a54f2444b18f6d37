import { Illustration } from './Illustration';
import styles from './tour.module.css';
import type { Slide } from './tours';

// One slide with its dots; a dot jumps to its slide.
export function Slides({ slides, index, onIndex }: { slides: readonly Slide[]; index: number; onIndex: (i: number) => void }) {
  const slide = slides[index]!;
  return (
    <div className={styles.slides} data-testid="slides" data-slide={index}>
      <Illustration kind={slide.illustration} />
      <h3 className={styles.slideTitle}>{slide.title}</h3>
      <p className={styles.slideCaption}>{slide.caption}</p>
      <div className={styles.dots}>
        {slides.map((s, i) => (
          <button
            key={s.title}
            type="button"
            className={styles.dot}
            data-active={i === index || undefined}
            aria-label={`Slide ${i + 1}: ${s.title}`}
            aria-current={i === index ? 'step' : undefined}
            onClick={() => onIndex(i)}
          />
        ))}
      </div>
    </div>
  );
}

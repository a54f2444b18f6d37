// A short introduction to interview practice: four slides, dismissible, reopened by
// "How it works".
import { Award, ChevronLeft, ChevronRight, Building2, ListChecks, Mic } from 'lucide-react';
import { useState } from 'react';
import { Button, useWindowEvent } from '../../ui';
import styles from '../base/practice.module.css';
import { PRACTICE_INTRO_OPEN_EVENT, dismissPracticeIntro, isPracticeIntroDismissed } from './introStore';

export const PRACTICE_INTRO_SLIDES = [
  { title: 'Pick what to practice', caption: 'Start from a built-in interview, your own, or one researched from a job posting.', Icon: ListChecks },
  { title: 'Answer in any format', caption: 'The interviewer asks out loud; answer by speaking or typing, one question at a time.', Icon: Mic },
  { title: 'Scored feedback & model answers', caption: 'Every answer is scored with what to improve and an answer you can study.', Icon: Award },
  { title: 'Real questions, top companies', caption: 'Browse questions reported from real interviews by company or role, and practise them.', Icon: Building2 },
] as const;

export function PracticeIntro() {
  const [open, setOpen] = useState(() => !isPracticeIntroDismissed());
  const [slide, setSlide] = useState(0);
  useWindowEvent(PRACTICE_INTRO_OPEN_EVENT, () => {
    setSlide(0);
    setOpen(true);
  });
  if (!open) return null;
  const n = PRACTICE_INTRO_SLIDES.length;
  const { title, caption, Icon } = PRACTICE_INTRO_SLIDES[slide]!;
  return (
    <section className={styles.card} aria-label="Introduction" data-testid="practice-intro">
      <div className={styles.slide}>
        <Icon size={40} aria-hidden />
        <h3>{title}</h3>
        <p className={styles.muted}>{caption}</p>
      </div>
      <div className={styles.spread}>
        <Button variant="ghost" size="icon" aria-label="Previous" onClick={() => setSlide((slide + n - 1) % n)}>
          <ChevronLeft size={18} />
        </Button>
        <div className={styles.dots}>
          {PRACTICE_INTRO_SLIDES.map((s, i) => (
            <button key={s.title} type="button" className={styles.dot} aria-label={s.title} aria-current={i === slide ? 'true' : undefined} onClick={() => setSlide(i)} />
          ))}
        </div>
        <Button variant="ghost" size="icon" aria-label="Next" onClick={() => setSlide((slide + 1) % n)}>
          <ChevronRight size={18} />
        </Button>
      </div>
      <div className={styles.row}>
        <Button
          size="sm"
          onClick={() => {
            dismissPracticeIntro();
            setOpen(false);
          }}
        >
          Dismiss
        </Button>
      </div>
    </section>
  );
}

// One lesson, shown in full: its head, the steps, the body, and the way on through the course.
import { useEffect, useMemo, useRef } from 'react';
import { Link } from 'react-router';
import { Button } from '../ui';
import { tutorialPath } from './CourseCard';
import { LessonBlocks, splitSteps, stepAnchor } from './LessonBlocks';
import { NotFound } from './TrackPage';
import { useCurriculum } from './useCurriculum';
import { useReadLessons } from './useReadLessons';
import styles from './tutorials.module.css';

export function LessonPage({ trackSlug, slug }: { trackSlug: string; slug: string }) {
  const { findLesson, findTrack, lessonTitle } = useCurriculum();
  const { read, setLessonRead } = useReadLessons();
  const found = findLesson(slug);
  const top = useRef<HTMLDivElement>(null);
  useEffect(() => {
    top.current?.scrollIntoView?.({ block: 'start' });
  }, [slug]);
  const steps = useMemo(() => (found ? splitSteps(found.lesson.blocks).steps : []), [found]);

  if (!found) {
    return (
      <NotFound
        title="No lesson at that address"
        text="It may have been renamed while the course is being written."
        back="Back to the course"
        to={findTrack(trackSlug) ? tutorialPath(trackSlug) : '/tutorials'}
      />
    );
  }
  const { lesson, module, track, previous, next, index, total } = found;
  const isRead = read.has(lesson.slug);
  return (
    <article className={styles.page} ref={top}>
      <nav className={styles.crumbs} aria-label="Course">
        <Link to={tutorialPath(track.slug)}>{track.title}</Link>
        <span aria-hidden>›</span>
        <span>{module.title}</span>
      </nav>
      <header className={styles.lessonHead}>
        <div className={styles.eyebrow}>
          Lesson {index} of {total}
        </div>
        <h1 className={styles.courseTitle}>{lesson.title}</h1>
        <p className={styles.summary}>{lesson.summary}</p>
        <div className={styles.counts}>
          <span>{lesson.minutes} min read</span>
          {lesson.patterns.length > 0 && <span>Patterns: {lesson.patterns.join(', ')}</span>}
        </div>
      </header>
      <section className={styles.objectives}>
        <h2 className={styles.sectionTitle}>After this lesson you can</h2>
        <ul>
          {lesson.objectives.map((o) => (
            <li key={o}>{o}</li>
          ))}
        </ul>
      </section>
      {lesson.prereqs.length > 0 && (
        <p className={styles.prereqs}>
          Read first:{' '}
          {lesson.prereqs.map((p, k) => (
            <span key={p}>
              {k > 0 && ', '}
              <Link to={tutorialPath(p)}>{lessonTitle(p)}</Link>
            </span>
          ))}
        </p>
      )}
      {steps.length > 0 && (
        <nav className={styles.toc} aria-label="In this lesson">
          <h2 className={styles.sectionTitle}>In this lesson</h2>
          <ol>
            {steps.map((s) => (
              <li key={s.n}>
                <button
                  type="button"
                  className={styles.tocLink}
                  onClick={() => document.getElementById(stepAnchor(s.n))?.scrollIntoView?.({ behavior: 'smooth', block: 'start' })}
                >
                  {s.title}
                </button>
              </li>
            ))}
          </ol>
        </nav>
      )}
      <LessonBlocks blocks={lesson.blocks} />
      <div className={styles.readRow}>
        <Button variant={isRead ? 'ghost' : 'primary'} onClick={() => setLessonRead(lesson.slug, !isRead)}>
          {isRead ? 'Read · mark unread' : 'Mark as read'}
        </Button>
      </div>
      <nav className={styles.pager} aria-label="Lessons">
        {previous ? (
          <Link to={tutorialPath(previous.slug)} className={styles.secondaryLink}>
            ← {previous.title}
          </Link>
        ) : (
          <span />
        )}
        {next && (
          <Link to={tutorialPath(next.slug)} className={styles.secondaryLink}>
            {next.title} →
          </Link>
        )}
      </nav>
    </article>
  );
}

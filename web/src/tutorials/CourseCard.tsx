import { Link } from 'react-router';
import type { Track } from './pipeline/types';
import { continueLesson, plural, trackLessons, trackMinutes } from './published';
import styles from './tutorials.module.css';

export function tutorialPath(slug: string): string {
  return `/tutorials/${slug}`;
}

// "Start the course" until a lesson is read, then "Continue reading" to the first unread one.
export function StartButton({ track, read }: { track: Track; read: ReadonlySet<string> }) {
  const lessons = trackLessons(track);
  const anyRead = lessons.some((l) => read.has(l.slug));
  const target = continueLesson(track, read);
  if (!target) return null;
  return (
    <Link className={styles.primaryLink} to={tutorialPath(target.slug)}>
      {anyRead ? 'Continue reading' : 'Start the course'}
    </Link>
  );
}

export function readCount(track: Track, read: ReadonlySet<string>): number {
  return trackLessons(track).filter((l) => read.has(l.slug)).length;
}

export function CourseCard({ track, read }: { track: Track; read: ReadonlySet<string> }) {
  const lessons = trackLessons(track);
  const done = readCount(track, read);
  return (
    <section className={styles.courseCard} aria-label={track.title}>
      <div className={styles.eyebrow}>Deep-dive course</div>
      <h2 className={styles.courseTitle}>{track.title}</h2>
      {track.tagline && <p className={styles.tagline}>{track.tagline}</p>}
      <div className={styles.counts}>
        <span>{plural(track.modules.length, 'module')}</span>
        <span>{plural(lessons.length, 'lesson')}</span>
        <span>{trackMinutes(track)} min of reading</span>
        {done > 0 && (
          <span>
            {done}/{lessons.length} read
          </span>
        )}
      </div>
      <div className={styles.actions}>
        <StartButton track={track} read={read} />
        <Link className={styles.secondaryLink} to={tutorialPath(track.slug)}>
          See all lessons
        </Link>
      </div>
    </section>
  );
}

// A course: its modules and their lessons, with the reader's progress.
import { Check } from 'lucide-react';
import { Link } from 'react-router';
import { StartButton, readCount, tutorialPath } from './CourseCard';
import { plural, readingTime, trackLessons, trackMinutes } from './published';
import { useCurriculum } from './useCurriculum';
import { useReadLessons } from './useReadLessons';
import styles from './tutorials.module.css';

export function NotFound({ title, text, back, to }: { title: string; text: string; back: string; to: string }) {
  return (
    <section className={styles.notFound}>
      <h1>{title}</h1>
      <p>{text}</p>
      <Link className={styles.secondaryLink} to={to}>
        {back}
      </Link>
    </section>
  );
}

export function TrackPage({ trackSlug }: { trackSlug: string }) {
  const { findTrack } = useCurriculum();
  const { read } = useReadLessons();
  const track = findTrack(trackSlug);
  if (!track) {
    return <NotFound title="No course at that address" text="The deep-dive courses are still being written track by track." back="Back to tutorials" to="/tutorials" />;
  }
  const lessons = trackLessons(track);
  return (
    <section className={styles.page}>
      <header className={styles.trackHead}>
        <div className={styles.eyebrow}>Deep-dive course</div>
        <h1 className={styles.courseTitle}>{track.title}</h1>
        {track.tagline && <p className={styles.tagline}>{track.tagline}</p>}
        <div className={styles.counts}>
          <span>{plural(track.modules.length, 'module')}</span>
          <span>{plural(lessons.length, 'lesson')}</span>
          <span>{readingTime(trackMinutes(track))}</span>
          <span>
            {readCount(track, read)}/{lessons.length} read
          </span>
        </div>
        <div className={styles.actions}>
          <StartButton track={track} read={read} />
        </div>
        <p className={styles.summary}>{track.summary}</p>
      </header>
      {track.modules.map((module, k) => (
        <section key={module.slug} className={styles.module} aria-label={module.title}>
          <div className={styles.eyebrow}>Module {k + 1}</div>
          <h2 className={styles.moduleTitle}>{module.title}</h2>
          <p className={styles.muted}>{module.summary}</p>
          <ul className={styles.lessonList}>
            {module.lessons.map((lesson) => (
              <li key={lesson.slug}>
                <Link to={tutorialPath(lesson.slug)} className={styles.lessonLink}>
                  <span className={styles.lessonText}>
                    <span className={styles.lessonTitle}>{lesson.title}</span>
                    <span className={styles.muted}>{lesson.summary}</span>
                  </span>
                  <span className={styles.lessonMinutes}>{lesson.minutes} min</span>
                  <span className={styles.readMark} aria-label={read.has(lesson.slug) ? 'Read' : 'Not read'}>
                    {read.has(lesson.slug) && <Check size={16} />}
                  </span>
                </Link>
              </li>
            ))}
          </ul>
        </section>
      ))}
      <Link className={styles.secondaryLink} to="/tutorials">
        All tutorials
      </Link>
    </section>
  );
}

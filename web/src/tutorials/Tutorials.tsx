// "Interview school": a tab per interview type with its course, framework diagram, worked
// walkthrough and an example from the question bank.
import { useState } from 'react';
import { AlertBanner } from '../ui';
import { CourseCard } from './CourseCard';
import type { TrackKey } from './pipeline/types';
import { useCurriculum } from './useCurriculum';
import { useReadLessons } from './useReadLessons';
import styles from './tutorials.module.css';
import { TOPIC_EXAMPLES } from './walkthroughs/bank';
import { FrameworkDiagram } from './walkthroughs/diagrams';
import { ExampleQuestions } from './walkthroughs/ExampleQuestions';
import { WorkedExample } from './walkthroughs/WorkedExample';

export const TOPICS: { key: TrackKey; label: string }[] = [
  { key: 'behavioral', label: 'Behavioral (STAR)' },
  { key: 'system_design', label: 'System Design' },
  { key: 'coding', label: 'Coding' },
  { key: 'product', label: 'Product Management' },
  { key: 'engineering_manager', label: 'Engineering Manager' },
  { key: 'full_loop', label: 'Full-Loop / Final Round' },
  { key: 'consulting_case', label: 'Consulting Case' },
  { key: 'finance', label: 'Finance & Banking' },
  { key: 'data_science', label: 'Data Science' },
];

export function Tutorials() {
  const curriculum = useCurriculum();
  const { read } = useReadLessons();
  const first = TOPICS.find((t) => curriculum.findTrackForTopic(t.key))?.key ?? TOPICS[0]!.key;
  const [chosen, setChosen] = useState<TrackKey | null>(null);
  const topic = chosen ?? first;
  const track = curriculum.findTrackForTopic(topic);
  const example = TOPIC_EXAMPLES[topic];

  return (
    <section className={styles.page}>
      <header className={styles.banner}>
        <h1 className={styles.bannerTitle}>Interview school</h1>
        <p className={styles.bannerText}>Know the framework. Nail the answer.</p>
      </header>
      {curriculum.problem && <AlertBanner variant="warning" title={curriculum.problem} />}
      <div role="tablist" aria-label="Interview types" className={styles.topics}>
        {TOPICS.map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            aria-selected={t.key === topic}
            className={t.key === topic ? styles.topicActive : styles.topic}
            onClick={() => setChosen(t.key)}
          >
            {t.label}
            {curriculum.findTrackForTopic(t.key) && <span className={styles.courseMark}>Course</span>}
          </button>
        ))}
      </div>
      <div role="tabpanel" className={styles.topicPanel}>
        {track && <CourseCard track={track} read={read} />}
        <FrameworkDiagram topic={topic} />
        <section className={styles.section}>
          <h2 className={styles.sectionTitle}>Worked walkthrough</h2>
          <WorkedExample category={topic} />
        </section>
        {example && (
          <section className={styles.section}>
            <h2 className={styles.sectionTitle}>One more from the question bank</h2>
            <ExampleQuestions category={example.category} role={example.role} limit={1} />
          </section>
        )}
      </div>
    </section>
  );
}

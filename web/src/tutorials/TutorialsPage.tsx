// The three tutorial routes: the overview, a course, a lesson, all under one curriculum.
import { useParams } from 'react-router';
import { CurriculumProvider } from './CurriculumProvider';
import { LessonPage } from './LessonPage';
import { TrackPage } from './TrackPage';
import { Tutorials } from './Tutorials';

export function TutorialsRoutes() {
  const { trackSlug, moduleSlug, lessonSlug } = useParams();
  if (trackSlug && moduleSlug && lessonSlug) {
    return <LessonPage trackSlug={trackSlug} slug={`${trackSlug}/${moduleSlug}/${lessonSlug}`} />;
  }
  if (trackSlug) return <TrackPage trackSlug={trackSlug} />;
  return <Tutorials />;
}

export function TutorialsPage() {
  return (
    <CurriculumProvider>
      <TutorialsRoutes />
    </CurriculumProvider>
  );
}

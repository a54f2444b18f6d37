import { PlaceholderPage } from '../ui';

export function InterviewPracticePage() {
  return <PlaceholderPage title="Interview Practice" />;
}

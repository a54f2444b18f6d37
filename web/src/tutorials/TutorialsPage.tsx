import { PlaceholderPage } from '../ui';

export function TutorialsPage() {
  return <PlaceholderPage title="Tutorials" />;
}

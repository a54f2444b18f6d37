import { PlaceholderPage } from '../ui';

export function FilesPage() {
  return <PlaceholderPage title="Files" />;
}

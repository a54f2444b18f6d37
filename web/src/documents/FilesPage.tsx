import { PageLayout } from '../ui';
import { FilesSettings } from './FilesSettings';

export function FilesPage() {
  return (
    <PageLayout title="Files" description="Upload documents or research people and companies for interviews and conversations. Toggle a file on to use it everywhere.">
      <FilesSettings />
    </PageLayout>
  );
}

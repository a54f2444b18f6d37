import { PlaceholderPage } from '../ui';

export function ProfilePage() {
  return <PlaceholderPage title="Profile" />;
}

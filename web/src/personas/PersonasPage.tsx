import { PlaceholderPage } from '../ui';

export function PersonasPage() {
  return <PlaceholderPage title="Personas" />;
}

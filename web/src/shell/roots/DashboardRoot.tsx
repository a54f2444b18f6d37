import { DashboardLayout } from '../frame/DashboardLayout';
import { LoginPage } from '../frame/LoginPage';
import { RoutedRoot } from './RoutedRoot';

// The dashboard window holds its frame and the sign-in page up front; each page loads on demand.
export function DashboardRoot({ initialPath }: { initialPath?: string }) {
  return <RoutedRoot parts={{ frame: DashboardLayout, login: LoginPage }} initialPath={initialPath} />;
}

import { Navigate, Outlet, useLocation } from 'react-router';
import { ImpersonationBanner, useAuth } from '../../backend';
import { DRAG_REGION_ATTRIBUTE } from '../../bridge';
import { OnboardingFlow, useOnboardingComplete } from '../../personas';
import { ErrorBoundary, Spinner } from '../../ui';
import { FIRST_ROUTE_MARK, FirstFrameMark } from '../FirstFrameMark';
import { BugReportCaptureBar } from '../bugReport';
import { AccountButton, OpenInBrowserButton } from './AccountButton';
import { ErrorLayout } from './ErrorPages';
import styles from './frame.module.css';
import { loginRedirect } from './navigation';
import { Sidebar } from './Sidebar';

// The dashboard frame: sign-in gate, onboarding gate, sidebar, and the routed page.
export function DashboardLayout() {
  const auth = useAuth();
  const location = useLocation();
  const onboarded = useOnboardingComplete();

  if (auth.configured) {
    if (auth.loading) {
      return (
        <div className={styles.centered} data-testid="frame-loading">
          <Spinner />
        </div>
      );
    }
    if (!auth.isSignedIn) return <Navigate to={loginRedirect(location.pathname, location.search)} replace />;
    if (!onboarded) return <OnboardingFlow />;
  }

  return (
    <ErrorBoundary logPrefix="DashboardLayout caught an error:" fallback={(error) => <ErrorLayout error={error} />}>
      <div className={styles.layout} data-testid="dashboard-frame">
        <div className={styles.dragStrip} {...{ [DRAG_REGION_ATTRIBUTE]: '' }} />
        <Sidebar />
        <div className={styles.main} data-corner-buttons={auth.isSignedIn ? '' : undefined}>
          {auth.isSignedIn && (
            <div className={styles.topRight} data-testid="frame-corner-buttons">
              <OpenInBrowserButton />
              <AccountButton />
            </div>
          )}
          <ImpersonationBanner />
          <main className={styles.content}>
            <Outlet />
            <FirstFrameMark name={FIRST_ROUTE_MARK} />
          </main>
          {/* Below the page, not over it: nothing the page shows ends up under the bar. */}
          <BugReportCaptureBar />
        </div>
      </div>
    </ErrorBoundary>
  );
}

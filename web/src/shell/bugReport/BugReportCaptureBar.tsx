import { Bug } from 'lucide-react';
import { useLocation, useNavigate } from 'react-router';
import { isDesktopShell } from '../../bridge';
import { Button } from '../../ui';
import styles from './bugReport.module.css';
import { useBugReport } from './BugReportProvider';

const REPORT_PATH = '/report-bug';

// At the bottom of the dashboard while a bug-report session runs: capture the screen the user
// is on, finish on the report page, or give up. Hidden while a shot is taken.
export function BugReportCaptureBar() {
  const report = useBugReport();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  if (!isDesktopShell() || !report.active || report.hideChromeForCapture) return null;

  const onReportPage = pathname === REPORT_PATH;
  const count = report.captures.length;
  const captureLabel = report.capturing ? 'Capturing…' : onReportPage ? 'Capture (go to the bug first)' : 'Capture this screen';
  const captureTitle = onReportPage ? 'Go to the broken screen first, then capture' : 'Capture this screen for the bug report';

  return (
    <div className={styles.captureBar} role="region" aria-label="Bug report capture" data-testid="bug-capture-bar">
      <Bug size={16} aria-hidden="true" />
      <span className={styles.captureBarTitle}>Reporting a bug</span>
      {count > 0 && (
        <span className={styles.captureCount}>
          {count} shot{count === 1 ? '' : 's'}
        </span>
      )}
      <span className={styles.spacer} />
      <Button size="sm" variant="primary" title={captureTitle} disabled={report.capturing} onClick={() => void report.captureScreen(pathname)}>
        {captureLabel}
      </Button>
      {!onReportPage && (
        <Button size="sm" onClick={() => void navigate(REPORT_PATH)}>
          Finish report
        </Button>
      )}
      <Button
        size="sm"
        variant="ghost"
        title="Cancel bug report session"
        onClick={() => {
          report.endSession();
          if (!onReportPage) void navigate(REPORT_PATH);
        }}
      >
        Cancel
      </Button>
    </div>
  );
}

import {
  AudioLines,
  BookOpen,
  Camera,
  FileText,
  GraduationCap,
  HelpCircle,
  Keyboard,
  LayoutDashboard,
  LogOut,
  MessageSquareText,
  Bug,
  Settings,
  SlidersHorizontal,
  UserRound,
  UsersRound,
  type LucideIcon,
} from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { Link, useLocation, useNavigate } from 'react-router';
import { currentWindowLabel, invoke, openUrl } from '../../bridge';
import { countFileChunks, safeLocalStorage, STORAGE_KEYS } from '../../data';
import { Tooltip, useStorageChange, useWindowEvent } from '../../ui';
import { useVersion } from '../app';
import { useBugReport } from '../bugReport';
import { HELP_CENTRE_URL } from '../links';
import styles from './sidebar.module.css';
import { fittedDashboardHeight, isActive, MENU, SETUP_ALERT_TEXT, setupAlerts, type MenuIcon, type SetupStatus } from './sidebarLogic';

const ICONS: Record<MenuIcon, LucideIcon> = {
  dashboard: LayoutDashboard,
  practice: GraduationCap,
  tutorials: BookOpen,
  recaps: MessageSquareText,
  profile: UserRound,
  personas: UsersRound,
  files: FileText,
  audio: AudioLines,
  screenshot: Camera,
  responses: SlidersHorizontal,
  shortcuts: Keyboard,
  settings: Settings,
};

// Raises a dashboard left at one of the old heights to the full one, once, on the first frame.
function useDashboardHeightFit() {
  useEffect(() => {
    if (currentWindowLabel() !== 'dashboard') return;
    const frame = requestAnimationFrame(() => {
      const height = fittedDashboardHeight(window.innerHeight);
      if (height === null) return;
      invoke('set_window_size', { width: Math.round(window.innerWidth), height }).catch(() => {});
    });
    return () => cancelAnimationFrame(frame);
  }, []);
}

function readLocalStatus(): Pick<SetupStatus, 'profile' | 'personas'> {
  return {
    profile: (safeLocalStorage.getItem(STORAGE_KEYS.USER_PROFILE) ?? '').trim() === '',
    personas: safeLocalStorage.getItem(STORAGE_KEYS.SELECTED_SYSTEM_PROMPT_ID) === null,
  };
}

// Setup status, recounted on every route change, window focus and storage change. The files
// count keeps its last value when counting fails.
function useSetupStatus(pathname: string): SetupStatus {
  const [tick, setTick] = useState(0);
  const [files, setFiles] = useState<boolean | null>(null);
  const bump = useCallback(() => setTick((t) => t + 1), []);
  useWindowEvent('focus', bump);
  useStorageChange(null, bump);
  useEffect(() => {
    let live = true;
    countFileChunks().then(
      (n) => live && setFiles(n === 0),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [pathname, tick]);
  // The local parts are cheap to read; each render after a bump or a route change reads them.
  return { ...readLocalStatus(), files };
}

export function Sidebar() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const { version, isLoading } = useVersion();
  const bugReport = useBugReport();
  const alerts = setupAlerts(useSetupStatus(pathname));
  useDashboardHeightFit();

  return (
    <nav className={styles.sidebar} aria-label="Dashboard" data-testid="sidebar">
      <Link to="/dashboard" className={styles.brand}>
        <img src="/favicon.png" alt="" width={28} height={28} />
        <span>
          <span className={styles.name}>Tavelin</span>
          <span className={styles.version} data-testid="sidebar-version">
            {isLoading ? 'Loading...' : `(v${version})`}
          </span>
        </span>
      </Link>

      <div className={styles.groups}>
        {MENU.map((group) => (
          <section key={group.label} className={styles.group}>
            <h2 className={styles.groupLabel}>{group.label}</h2>
            <ul>
              {group.items.map((item) => {
                const Icon = ICONS[item.icon];
                const alert = item.alert && alerts.has(item.alert) ? item.alert : null;
                return (
                  <li key={item.path}>
                    <Link to={item.path} className={styles.item} aria-current={isActive(pathname, item.path) ? 'page' : undefined}>
                      <Icon size={16} aria-hidden="true" />
                      <span className={styles.itemLabel}>{item.label}</span>
                      {alert && (
                        <Tooltip content={SETUP_ALERT_TEXT[alert]} side="right">
                          <span className={styles.alertDot} role="img" aria-label={SETUP_ALERT_TEXT[alert]} data-alert={alert} />
                        </Tooltip>
                      )}
                    </Link>
                  </li>
                );
              })}
            </ul>
          </section>
        ))}
      </div>

      <div className={styles.footer}>
        <button type="button" className={styles.item} title="Help, opens in your browser" data-tour="help" onClick={() => openUrl(HELP_CENTRE_URL).catch(() => {})}>
          <HelpCircle size={16} aria-hidden="true" />
          <span className={styles.itemLabel}>Help</span>
        </button>
        <button
          type="button"
          className={styles.item}
          onClick={() => {
            bugReport.startSession();
            void navigate('/report-bug');
          }}
        >
          <Bug size={16} aria-hidden="true" />
          <span className={styles.itemLabel}>Report a bug</span>
        </button>
        <button type="button" className={styles.item} onClick={() => invoke('exit_app').catch(() => {})}>
          <LogOut size={16} aria-hidden="true" />
          <span className={styles.itemLabel}>Quit Tavelin</span>
        </button>
      </div>
    </nav>
  );
}

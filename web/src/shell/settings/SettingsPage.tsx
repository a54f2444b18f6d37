// The application settings: synchronisation, look, start at login, privacy, always on top, the
// product's editions and account deletion.
import { useEffect, useState } from 'react';
import { useApp, privacyTexts } from '../../app';
import { getPlatform, isDesktopShell, openUrl } from '../../bridge';
import { useAuth } from '../../backend';
import { runSync, subscribeSync } from '../../data';
import { Button, Menu, PageLayout } from '../../ui';
import { WEB_APP_URL } from '../links';
import { effectiveDark, useTheme, type ThemeChoice } from '../theme';
import { DeleteAccount } from './DeleteAccount';
import { SettingsSection, ToggleRow } from './SettingsSection';
import { clickThroughLine, syncLine, type SyncView } from './settingsText';
import styles from './settings.module.css';

function SyncStatus() {
  const { isSignedIn } = useAuth();
  const [view, setView] = useState<SyncView>({ status: 'idle', lastSyncedAt: null, error: null });
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => subscribeSync((s) => setView({ status: s.status, lastSyncedAt: s.lastSyncedAt, error: s.error })), []);
  // The relative time of the last run moves on by itself.
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(timer);
  }, []);
  const line = syncLine(view, isSignedIn, Math.max(now, view.lastSyncedAt ?? 0));
  const syncing = view.status === 'syncing';
  return (
    <SettingsSection title="Cloud sync & backup" testId="sync-status">
      <div className={styles.row}>
        <div className={styles.rowText}>
          <span className={styles.rowLabel}>{line.text}</span>
          {line.detail && (
            <span className={styles.message} data-kind="error">
              {line.detail}
            </span>
          )}
        </div>
        <Button onClick={() => void runSync()} disabled={!isSignedIn || syncing}>
          Sync now
        </Button>
      </div>
    </SettingsSection>
  );
}

const THEME_LABEL: Record<ThemeChoice, string> = { system: 'System', light: 'Light Mode', dark: 'Dark Mode' };

function Theme() {
  const { theme, setTheme, transparency, onSetTransparency, highContrastText, onSetHighContrastText, isSystemThemeDark } = useTheme();
  const dark = effectiveDark(theme, isSystemThemeDark);
  return (
    <SettingsSection title="Theme Customization" description="Personalize your experience with custom theme and transparency settings">
      <div className={styles.stack}>
        <div className={styles.row}>
          <div className={styles.rowText}>
            <span className={styles.rowLabel} data-testid="theme-mode">
              {THEME_LABEL[theme]}
            </span>
            <span className={styles.muted}>
              {dark ? 'Using dark theme for comfortable viewing in low light' : 'Using light theme for better visibility in bright environments'}
            </span>
          </div>
          <Menu
            trigger={<Button aria-label="Choose theme">{THEME_LABEL[theme]}</Button>}
            items={[
              { label: 'Light', onSelect: () => setTheme('light') },
              { label: 'Dark', onSelect: () => setTheme('dark') },
              { label: 'System', onSelect: () => setTheme('system') },
            ]}
          />
        </div>
        <div>
          <span className={styles.rowLabel}>Window Transparency</span>
          <span className={styles.muted}>Adjust the transparency level of the application window</span>
          <div className={styles.inline}>
            <input
              className={styles.slider}
              type="range"
              min={0}
              max={100}
              step={1}
              value={transparency}
              aria-label="Window Transparency"
              onChange={(e) => onSetTransparency(Number(e.target.value))}
            />
            <span>{transparency}%</span>
          </div>
          <p className={styles.muted}>Tip: Higher transparency lets you see through the window, perfect for dark overlay. Changes apply immediately.</p>
          <p className={styles.muted} data-testid="click-through-line">
            {clickThroughLine(transparency)}
          </p>
        </div>
        <ToggleRow
          label="High-contrast text"
          detail="Adds a subtle backing plate behind text so it stays readable over any window at high transparency. The window still shows through."
          checked={highContrastText}
          onChange={onSetHighContrastText}
          switchLabel="High-contrast text"
        />
      </div>
    </SettingsSection>
  );
}

function AutostartToggle() {
  const { customizable, toggleAutostart } = useApp();
  const on = customizable.autostart.isEnabled;
  return (
    <SettingsSection title="Launch on Startup" description="Automatically open Tavelin when your system starts">
      <ToggleRow
        label="Open on Start"
        detail={on ? 'Tavelin will launch automatically on system startup' : 'Tavelin will not launch automatically'}
        checked={on}
        onChange={(next) => void toggleAutostart(next)}
        switchLabel="Open on Start"
      />
    </SettingsSection>
  );
}

function PrivacyModeToggle() {
  const { customizable, togglePrivacyMode } = useApp();
  const on = customizable.privacyMode.isEnabled;
  return (
    <SettingsSection title="Privacy Mode">
      <ToggleRow
        label={on ? 'Turn off Privacy Mode' : 'Turn on Privacy Mode'}
        detail={privacyTexts(getPlatform()).settingsDetail}
        checked={on}
        onChange={(next) => void togglePrivacyMode(next)}
        switchLabel="Toggle Privacy Mode"
      />
    </SettingsSection>
  );
}

function AlwaysOnTopToggle() {
  const { customizable, toggleAlwaysOnTop } = useApp();
  const on = customizable.alwaysOnTop.isEnabled;
  return (
    <SettingsSection title="Always On Top Mode" description="Control whether the window stays above all other applications">
      <ToggleRow
        label={on ? 'Disable Always On Top' : 'Enable Always On Top'}
        detail={on ? 'Window stays above all other applications (default)' : 'Window behaves like normal applications'}
        checked={on}
        onChange={(next) => void toggleAlwaysOnTop(next)}
        switchLabel="Always On Top"
      />
    </SettingsSection>
  );
}

// Where else the same account works.
function Editions() {
  const open = () => openUrl(WEB_APP_URL).catch((error: unknown) => console.error('Failed to open the web app:', error));
  return (
    <SettingsSection title="Tavelin everywhere" description="Use the same account on every edition of Tavelin">
      <div className={styles.editions}>
        <div className={styles.card}>
          <span className={styles.rowText}>Desktop app for Linux</span>
          <span className={styles.muted}>You&apos;re using this</span>
        </div>
        <div className={styles.card}>
          <span className={styles.rowText}>Desktop app for macOS</span>
        </div>
        <div className={styles.card}>
          <span className={styles.rowText}>Web app</span>
          <Button size="sm" onClick={() => void open()}>
            Open
          </Button>
        </div>
      </div>
    </SettingsSection>
  );
}

export function SettingsPage() {
  const desktop = isDesktopShell();
  return (
    <PageLayout title="Settings" description="Manage your settings">
      <div className={styles.stack}>
        <SyncStatus />
        <Theme />
        {desktop && <AutostartToggle />}
        {desktop && <PrivacyModeToggle />}
        {desktop && <AlwaysOnTopToggle />}
        <Editions />
        <DeleteAccount />
      </div>
    </PageLayout>
  );
}

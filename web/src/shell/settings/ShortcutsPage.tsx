// The pointer and the global shortcuts: every change is stored first and then sent whole to the
// back end, which registers it.
import { useCallback, useState } from 'react';
import {
  useApp,
  cursorOptions,
  type CursorType,
  checkShortcutConflicts,
  formatShortcutKeyForDisplay,
  getAllShortcutActions,
  getPlatformDefaultKey,
  getShortcutsConfig,
  resetShortcutsToDefaults,
  updateShortcutBinding,
  type ShortcutsConfig,
} from '../../app';
import { getPlatform, invoke } from '../../bridge';
import { Button, PageLayout, Switch } from '../../ui';
import { SettingsSection } from './SettingsSection';
import { MOVE_ACTION } from './recorderKeys';
import { ShortcutRecorder } from './ShortcutRecorder';
import styles from './settings.module.css';

function CursorSelection() {
  const { customizable, setCursorType } = useApp();
  return (
    <SettingsSection title="Cursor" description="Control Tavelin cursor visibility">
      <select className={styles.select} aria-label="Cursor" value={customizable.cursor.type} onChange={(e) => setCursorType(e.target.value as CursorType)}>
        {cursorOptions(getPlatform()).map((o) => (
          <option key={o.type} value={o.type} disabled={!o.supported}>
            {o.label}
          </option>
        ))}
      </select>
    </SettingsSection>
  );
}

function ShortcutManager() {
  const [config, setConfig] = useState<ShortcutsConfig>(() => getShortcutsConfig());
  const [recording, setRecording] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [conflict, setConflict] = useState<string | null>(null);
  const actions = getAllShortcutActions(true);

  // Sends the page's whole table; the stored one is already ahead of it.
  const send = useCallback(async (next: ShortcutsConfig): Promise<boolean> => {
    setSending(true);
    try {
      await invoke('update_shortcuts', { config: { bindings: next.bindings } });
      setError(null);
      return true;
    } catch (reason) {
      console.error('Failed to apply shortcuts:', reason);
      setError(`Failed to apply shortcuts: ${String(reason)}`);
      return false;
    } finally {
      setSending(false);
    }
  }, []);

  const keyOf = (id: string) => {
    const binding = config.bindings[id];
    if (binding) return binding.key;
    const definition = actions.find((a) => a.id === id);
    return definition ? getPlatformDefaultKey(definition) : '';
  };

  const toggle = (id: string, enabled: boolean) => {
    const next = updateShortcutBinding(id, keyOf(id), enabled);
    setConfig(next);
    void send(next);
  };

  const save = (id: string, key: string) => {
    const found = checkShortcutConflicts(key, id, config);
    if (found) {
      const names = found.actions.map((a) => actions.find((d) => d.id === a)?.name ?? a);
      setConflict(`Shortcut "${key}" is already used by: ${names.join(', ')}`);
      return;
    }
    const next = updateShortcutBinding(id, key, config.bindings[id]?.enabled ?? true);
    setConfig(next);
    setRecording(null);
    setConflict(null);
    void send(next);
  };

  const reset = async () => {
    setSending(true);
    try {
      const defaults = resetShortcutsToDefaults();
      setConfig(getShortcutsConfig());
      setRecording(null);
      setConflict(null);
      setError(null);
      await invoke('update_shortcuts', { config: { bindings: defaults.bindings } });
    } catch (reason) {
      console.error('Failed to reset shortcuts:', reason);
      setError('Failed to reset shortcuts. Please try again.');
    } finally {
      setSending(false);
    }
  };

  return (
    <SettingsSection title="Keyboard Shortcuts" testId="keyboard-shortcuts">
      <div className={styles.stack}>
        {actions.map((action) => {
          const binding = config.bindings[action.id];
          const enabled = binding?.enabled ?? true;
          const key = keyOf(action.id);
          const shown = formatShortcutKeyForDisplay(key) + (action.id === MOVE_ACTION ? ' + (← ↑ ↓ →)' : '');
          if (recording === action.id) {
            return (
              <div key={action.id} className={styles.stack}>
                <ShortcutRecorder
                  actionId={action.id}
                  disabled={sending}
                  onSave={(k) => save(action.id, k)}
                  onCancel={() => {
                    setRecording(null);
                    setConflict(null);
                    setError(null);
                  }}
                />
                {conflict && (
                  <p className={styles.message} data-kind="error" role="alert">
                    {conflict}
                  </p>
                )}
              </div>
            );
          }
          return (
            <div key={action.id} className={styles.card} data-enabled={enabled} data-testid={`shortcut-${action.id}`}>
              <Switch checked={enabled} onCheckedChange={(on) => toggle(action.id, on)} label={action.name} disabled={sending} />
              <div className={styles.rowText}>
                <span className={styles.rowLabel}>{action.name}</span>
                <span className={styles.muted}>{action.description}</span>
              </div>
              <span className={styles.key}>{shown}</span>
              <Button
                size="sm"
                title="Change this shortcut"
                disabled={sending}
                onClick={() => {
                  setRecording(action.id);
                  setConflict(null);
                }}
              >
                Change
              </Button>
            </div>
          );
        })}
        {error && (
          <p className={styles.message} data-kind="error" role="alert">
            {error}
          </p>
        )}
        <div>
          <Button title="Reset all shortcuts to platform defaults" disabled={sending} onClick={() => void reset()}>
            Reset
          </Button>
        </div>
      </div>
    </SettingsSection>
  );
}

export function ShortcutsPage() {
  return (
    <PageLayout title="Cursor & Keyboard Shortcuts" description="Manage your cursor and keyboard shortcuts">
      <div className={styles.stack}>
        <CursorSelection />
        <ShortcutManager />
      </div>
    </PageLayout>
  );
}

// Records a new key for one shortcut: while shown it takes every key press of the window first.
import { useEffect, useState } from 'react';
import { formatShortcutKeyForDisplay, validateShortcutKey } from '../../app';
import { getPlatform, invoke } from '../../bridge';
import { Button } from '../../ui';
import { capture, minimumParts, MOVE_ACTION } from './recorderKeys';
import styles from './settings.module.css';

export interface ShortcutRecorderProps {
  actionId: string;
  onSave: (key: string) => void;
  onCancel: () => void;
  disabled?: boolean;
}

export function ShortcutRecorder({ actionId, onSave, onCancel, disabled }: ShortcutRecorderProps) {
  const [parts, setParts] = useState<string[]>([]);
  const [message, setMessage] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const isMove = actionId === MOVE_ACTION;

  useEffect(() => {
    const platform = getPlatform();
    const onKeyDown = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      const result = capture(actionId, e, platform);
      setMessage(result.message);
      if (result.parts) setParts(result.parts);
    };
    const swallow = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('keyup', swallow, true);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('keyup', swallow, true);
    };
  }, [actionId]);

  const key = parts.join('+');
  const enough = parts.length >= minimumParts(actionId);

  const save = async () => {
    if (!enough) {
      setMessage(isMove ? 'Move Window needs at least one modifier' : 'Shortcut must have at least one modifier and one key');
      return;
    }
    if (!isMove) {
      if (!validateShortcutKey(key)) {
        setMessage('Invalid shortcut combination');
        return;
      }
      setChecking(true);
      try {
        const supported = await invoke('validate_shortcut_key', { key });
        if (!supported) {
          setMessage('This shortcut combination is not supported');
          return;
        }
      } catch (error) {
        console.error('Failed to validate shortcut:', error);
        setMessage('Failed to validate shortcut');
        return;
      } finally {
        setChecking(false);
      }
    }
    onSave(key);
  };

  const hint = isMove ? 'Press modifier keys (e.g., Cmd+Shift). Arrow keys work automatically.' : 'Press a key combination now (e.g., Cmd+Shift+K)';
  return (
    <div className={styles.recorder} data-testid={`recorder-${actionId}`}>
      <span className={styles.key} data-testid="recorded-key">
        {key ? formatShortcutKeyForDisplay(key) : 'Waiting for keys...'}
      </span>
      <span className={styles.message} data-kind={message ? 'error' : undefined} role={message ? 'alert' : undefined}>
        {message ?? (enough ? 'Shortcut captured! Click "Save" to apply.' : hint)}
      </span>
      <div className={styles.inline}>
        <Button size="sm" variant="primary" title="Save shortcut" disabled={!enough || disabled || checking} onClick={() => void save()}>
          Save
        </Button>
        <Button size="sm" onClick={onCancel} disabled={disabled}>
          Cancel
        </Button>
      </div>
    </div>
  );
}

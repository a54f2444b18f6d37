// The screenshot settings page ("/screenshot"): how a screenshot is taken (the whole screen, or a
// region the user selects) and what happens to it, with a test capture.
import { useEffect, useRef, useState } from 'react';
import { useSettings, type ScreenshotConfig } from '../../app';
import { errorText, invoke } from '../../bridge';
import { PageLayout, Popover, useBridgeEvent } from '../../ui';
import styles from './screenshots.module.css';

export interface ScreenshotConfigsProps {
  screenshotConfiguration: ScreenshotConfig;
  handleScreenshotModeChange(mode: ScreenshotConfig['mode']): void;
  handleScreenshotEnabledChange(enabled: boolean): void;
}

function Choice<T extends string | boolean>({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: T;
  options: ReadonlyArray<{ value: T; label: string }>;
  onChange(value: T): void;
}) {
  return (
    <div className={styles.choice} role="radiogroup" aria-label={label}>
      {options.map((o) => (
        <button key={String(o.value)} type="button" role="radio" aria-checked={value === o.value} onClick={() => onChange(o.value)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}

function selectionImage(payload: unknown): string | null {
  if (typeof payload === 'string') return payload;
  if (payload && typeof payload === 'object' && typeof (payload as { image?: unknown }).image === 'string') return (payload as { image: string }).image;
  return null;
}

export function ScreenshotConfigs({ screenshotConfiguration, handleScreenshotModeChange, handleScreenshotEnabledChange }: ScreenshotConfigsProps) {
  const { enabled, mode } = screenshotConfiguration;
  const [busy, setBusy] = useState(false);
  const [shots, setShots] = useState<string[]>([]);
  const [preview, setPreview] = useState<string | null>(null);
  const selecting = useRef(false);

  useBridgeEvent('captured-selection', (payload) => {
    if (!selecting.current) return;
    selecting.current = false;
    setBusy(false);
    const image = selectionImage(payload);
    if (image) setShots((list) => [...list, image]);
  });
  useBridgeEvent('capture-closed', () => {
    if (!selecting.current) return;
    selecting.current = false;
    setBusy(false);
  });

  // The enlarged preview: Escape closes it; the page does not scroll beneath it.
  useEffect(() => {
    if (preview === null) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setPreview(null);
    };
    const overflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    window.addEventListener('keydown', onKey);
    return () => {
      document.body.style.overflow = overflow;
      window.removeEventListener('keydown', onKey);
    };
  }, [preview]);

  const test = async () => {
    if (busy) return;
    setBusy(true);
    try {
      if (enabled) {
        const image = await invoke('capture_to_base64');
        setShots((list) => [...list, image]);
        setBusy(false);
      } else {
        selecting.current = true;
        await invoke('start_screen_capture');
      }
    } catch (error) {
      console.error('Failed to capture screenshot:', errorText(error));
      selecting.current = false;
      setBusy(false);
    }
  };

  return (
    <div className={styles.settings}>
      <section>
        <h2>Capture Method</h2>
        <Choice
          label="Capture Method"
          value={enabled}
          options={[
            { value: true, label: 'Screenshot Mode' },
            { value: false, label: 'Selection Mode' },
          ]}
          onChange={handleScreenshotEnabledChange}
        />
        <p className={styles.muted}>
          {enabled ? 'Screenshot Mode: Quickly capture the entire screen with one click.' : 'Selection Mode: Click and drag to select a specific area to capture.'}
        </p>
      </section>

      <section>
        <h2>Processing Mode</h2>
        <Choice
          label="Processing Mode"
          value={mode === 'auto' ? 'auto' : 'manual'}
          options={[
            { value: 'manual', label: 'Manual Mode' },
            { value: 'auto', label: 'Auto Mode' },
          ]}
          onChange={handleScreenshotModeChange}
        />
        <p className={styles.muted}>
          {mode === 'auto'
            ? 'Screenshots are automatically analyzed by AI and the insights are added to your conversation, no prompt needed. Only one screenshot at a time.'
            : 'Screenshots will be captured and automatically added to your attached files. You can then submit them with your own prompt. you can capture multiple screenshots and submit them later.'}
        </p>
      </section>

      <section>
        <h2>Test capture</h2>
        <div className={styles.testRow}>
          <button type="button" className={styles.button} disabled={busy} onClick={() => void test()}>
            {enabled ? (busy ? 'Capturing…' : 'Take screenshot') : busy ? 'Selecting…' : 'Select area'}
          </button>
          {shots.length > 0 && (
            <Popover trigger={<button type="button" className={styles.button}>{`View screenshots (${shots.length})`}</button>}>
              <div className={styles.files}>
                <div className={styles.testRow}>
                  <span>{`Screenshots (${shots.length})`}</span>
                  <button type="button" className={styles.link} onClick={() => setShots([])}>
                    Clear
                  </button>
                </div>
                {shots.map((image, i) => (
                  <span key={`${i}-${image.slice(0, 12)}`} className={styles.file}>
                    <button type="button" className={styles.thumbButton} title="Click to enlarge" onClick={() => setPreview(image)}>
                      <img src={`data:image/png;base64,${image}`} alt={`Screenshot ${i + 1}`} />
                    </button>
                    <button type="button" className={styles.link} onClick={() => setShots((list) => list.filter((_, j) => j !== i))}>
                      Remove
                    </button>
                  </span>
                ))}
              </div>
            </Popover>
          )}
        </div>
      </section>

      <p className={styles.muted}>
        <strong>Tip:</strong> {enabled ? 'Screenshot mode captures the full screen with one click.' : 'Selection mode lets you choose specific areas to capture.'} Auto
        mode is great for quick analysis, manual mode gives you more control.
      </p>

      {preview !== null && (
        <div className={styles.preview} role="dialog" aria-label="Screenshot preview" onClick={() => setPreview(null)}>
          <img src={`data:image/png;base64,${preview}`} alt="Screenshot preview" />
          <button type="button" className={styles.button} onClick={() => setPreview(null)}>
            Close (Esc)
          </button>
        </div>
      )}
    </div>
  );
}

export function ScreenshotSettingsPage() {
  const { screenshotConfiguration, handleScreenshotModeChange, handleScreenshotEnabledChange } = useSettings();
  return (
    <PageLayout title="Screenshot">
      <ScreenshotConfigs
        screenshotConfiguration={screenshotConfiguration}
        handleScreenshotModeChange={handleScreenshotModeChange}
        handleScreenshotEnabledChange={handleScreenshotEnabledChange}
      />
    </PageLayout>
  );
}

// The quick settings of the panel's side bar (opened by its "Settings" button): privacy and how
// speech is picked up.
import { ChevronDown, ChevronRight } from 'lucide-react';
import { useState } from 'react';
import { privacyTexts, useApp } from '../../app';
import { getPlatform, type VadConfig } from '../../bridge';
import { Switch } from '../../ui';
import { PRESET_ORDER, SENSITIVITY_PRESETS, applyPreset, matchingPreset, resetToBackendDefaults } from '../engine/vadConfig';
import styles from './panel.module.css';

// The capture's rate as the seconds of a silence count are shown.
const DISPLAY_SAMPLE_RATE = 44100;

function Collapsible({ title, children, defaultOpen = false }: { title: string; children: React.ReactNode; defaultOpen?: boolean }) {
  const [open, setOpen] = useState(defaultOpen);
  const Icon = open ? ChevronDown : ChevronRight;
  return (
    <div className={styles.collapsible}>
      <button type="button" className={styles.collapsibleHeader} aria-expanded={open} onClick={() => setOpen(!open)}>
        <Icon size={12} aria-hidden="true" />
        {title}
      </button>
      {open && <div className={styles.collapsibleBody}>{children}</div>}
    </div>
  );
}

function Slider({
  label,
  value,
  min,
  max,
  step,
  shown,
  hint,
  onChange,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  shown: string;
  hint?: string;
  onChange: (value: number) => void;
}) {
  return (
    <label className={styles.slider}>
      <span className={styles.sliderLine}>
        <span>{label}</span>
        <span className={styles.muted}>{shown}</span>
      </span>
      <input type="range" min={min} max={max} step={step} value={value} aria-label={label} onChange={(e) => onChange(Number(e.target.value))} />
      {hint && <span className={styles.hint}>{hint}</span>}
    </label>
  );
}

export function SettingsPanel({ vadConfig, onUpdateVadConfig }: { vadConfig: VadConfig; onUpdateVadConfig: (config: VadConfig) => void }) {
  const { customizable, togglePrivacyMode } = useApp();
  const privacy = customizable.privacyMode.isEnabled;
  const texts = privacyTexts(getPlatform());
  const preset = matchingPreset(vadConfig);

  return (
    <div className={styles.settings} data-testid="quick-settings">
      <div className={styles.settingsGroup}>
        <span className={styles.groupTitle}>Privacy</span>
        <div className={styles.switchLine}>
          <span>{texts.quickLabel}</span>
          <Switch checked={privacy} onCheckedChange={(on) => void togglePrivacyMode(on)} label={texts.quickLabel} />
        </div>
        <p className={styles.hint}>{privacy ? texts.quickOn : texts.quickOff}</p>
        <p className={styles.hint}>Also in the toolbar above (the eye button) and in the app&apos;s Settings page.</p>
      </div>

      <div className={styles.settingsGroup}>
        <span className={styles.groupTitle}>Recording</span>
        <span>Speech Sensitivity</span>
        <div className={styles.presets} role="group" aria-label="Speech Sensitivity">
          {PRESET_ORDER.map((id) => (
            <button key={id} type="button" className={styles.preset} aria-pressed={preset === id} onClick={() => onUpdateVadConfig(applyPreset(vadConfig, id))}>
              {SENSITIVITY_PRESETS[id].label}
            </button>
          ))}
        </div>
        <p className={styles.hint} data-testid="preset-description">
          {preset ? SENSITIVITY_PRESETS[preset].description : 'Custom sensitivity values'}
        </p>
      </div>

      <Collapsible title="Advanced Settings">
        <Slider
          label="Speech Sensitivity (Raw)"
          min={1}
          max={20}
          step={0.5}
          value={vadConfig.sensitivity_rms * 1000}
          shown={(vadConfig.sensitivity_rms * 1000).toFixed(1)}
          onChange={(v) => onUpdateVadConfig({ ...vadConfig, sensitivity_rms: v / 1000 })}
        />
        <Slider
          label="Silence Duration"
          min={20}
          max={180}
          step={5}
          value={Math.round(vadConfig.silence_chunks)}
          shown={`${((vadConfig.silence_chunks * vadConfig.hop_size) / DISPLAY_SAMPLE_RATE).toFixed(1)}s`}
          hint="How long to wait after speech stops"
          onChange={(v) => onUpdateVadConfig({ ...vadConfig, silence_chunks: Math.round(v) })}
        />
        <Slider
          label="Noise Gate"
          min={0}
          max={10}
          step={0.1}
          value={vadConfig.noise_gate_threshold * 1000}
          shown={(vadConfig.noise_gate_threshold * 1000).toFixed(1)}
          hint="Filters background noise"
          onChange={(v) => onUpdateVadConfig({ ...vadConfig, noise_gate_threshold: v / 1000 })}
        />
        <button type="button" className={styles.smallButton} onClick={() => onUpdateVadConfig(resetToBackendDefaults(vadConfig))}>
          Reset to Defaults
        </button>
      </Collapsible>
    </div>
  );
}

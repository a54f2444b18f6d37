// The voice-activity settings the overlay sends with every start of listening, as the user last
// set them, and the presets of the quick settings.
import type { VadConfig } from '../../bridge';
import { safeLocalStorage } from '../../data';

export const VAD_CONFIG_KEY = 'vad_config';
export const VAD_CONFIG_VERSION_KEY = 'vad_config_version';
export const VAD_CONFIG_VERSION = '3';

// The interface's own defaults; they differ from the back end's.
export const DEFAULT_VAD_CONFIG: Readonly<VadConfig> = Object.freeze({
  enabled: true,
  hop_size: 1024,
  sensitivity_rms: 0.008,
  peak_threshold: 0.022,
  silence_chunks: 24,
  min_speech_chunks: 5,
  pre_speech_chunks: 14,
  noise_gate_threshold: 0.002,
  max_recording_duration_secs: 180,
});

// What "Reset to Defaults" of the quick settings restores: the back end's own defaults (it
// keeps `enabled` as it is).
export const BACKEND_VAD_DEFAULTS: Readonly<Omit<VadConfig, 'enabled'>> = Object.freeze({
  hop_size: 1024,
  sensitivity_rms: 0.012,
  peak_threshold: 0.035,
  silence_chunks: 45,
  min_speech_chunks: 7,
  pre_speech_chunks: 12,
  noise_gate_threshold: 0.003,
  max_recording_duration_secs: 180,
});

export type SensitivityPreset = 'low' | 'normal' | 'high';

export const SENSITIVITY_PRESETS: Readonly<Record<SensitivityPreset, { label: string; sensitivity_rms: number; noise_gate_threshold: number; description: string }>> = {
  low: { label: 'Low', sensitivity_rms: 0.015, noise_gate_threshold: 0.005, description: 'Only picks up clear, loud speech' },
  normal: { label: 'Normal', sensitivity_rms: 0.012, noise_gate_threshold: 0.003, description: 'Balanced for typical conversations' },
  high: { label: 'High', sensitivity_rms: 0.008, noise_gate_threshold: 0.002, description: 'Picks up quieter speech' },
};

export const PRESET_ORDER: readonly SensitivityPreset[] = ['low', 'normal', 'high'];

// A value one step of the raw sensitivity slider (0.5 thousandths) away from a preset is a value
// of the user's own, not the preset.
const PRESET_TOLERANCE = 0.0005 - 1e-9;

// The preset whose two values both lie within less than half a thousandth of the settings'.
export function matchingPreset(config: Pick<VadConfig, 'sensitivity_rms' | 'noise_gate_threshold'>): SensitivityPreset | null {
  for (const id of PRESET_ORDER) {
    const p = SENSITIVITY_PRESETS[id];
    if (Math.abs(config.sensitivity_rms - p.sensitivity_rms) < PRESET_TOLERANCE && Math.abs(config.noise_gate_threshold - p.noise_gate_threshold) < PRESET_TOLERANCE) {
      return id;
    }
  }
  return null;
}

export function applyPreset(config: VadConfig, preset: SensitivityPreset): VadConfig {
  const p = SENSITIVITY_PRESETS[preset];
  return { ...config, sensitivity_rms: p.sensitivity_rms, noise_gate_threshold: p.noise_gate_threshold };
}

export function resetToBackendDefaults(config: VadConfig): VadConfig {
  return { ...BACKEND_VAD_DEFAULTS, enabled: config.enabled };
}

// A stored record over the defaults, field by field: a stored record from before a field
// existed, or with a field of the wrong kind, still gives a complete record the back end takes.
export function mergeVadConfig(stored: unknown): VadConfig {
  const out: VadConfig = { ...DEFAULT_VAD_CONFIG };
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return out;
  const s = stored as Record<string, unknown>;
  for (const key of Object.keys(DEFAULT_VAD_CONFIG) as Array<keyof VadConfig>) {
    const value = s[key];
    if (key === 'enabled') {
      if (typeof value === 'boolean') out.enabled = value;
    } else if (typeof value === 'number' && Number.isFinite(value)) {
      out[key] = value;
    }
  }
  return out;
}

function storeVadConfig(config: VadConfig): void {
  safeLocalStorage.setItem(VAD_CONFIG_KEY, JSON.stringify(config));
  safeLocalStorage.setItem(VAD_CONFIG_VERSION_KEY, VAD_CONFIG_VERSION);
}

// The settings in use at start: the stored ones when they are of the current version, else the
// defaults (which are then stored).
export function loadVadConfig(): VadConfig {
  if (safeLocalStorage.getItem(VAD_CONFIG_VERSION_KEY) === VAD_CONFIG_VERSION) {
    const text = safeLocalStorage.getItem(VAD_CONFIG_KEY);
    if (text !== null) {
      try {
        return mergeVadConfig(JSON.parse(text));
      } catch (error) {
        console.error('Failed to parse stored VAD config:', error);
        return { ...DEFAULT_VAD_CONFIG };
      }
    }
  }
  const defaults = { ...DEFAULT_VAD_CONFIG };
  storeVadConfig(defaults);
  return defaults;
}

export function saveVadConfig(config: VadConfig): void {
  storeVadConfig(config);
}

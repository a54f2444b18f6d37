// The screenshot settings under "screenshot_config".
export interface ScreenshotConfig {
  mode: 'manual' | 'auto' | string;
  autoPrompt: string;
  enabled: boolean;
}

export const DEFAULT_SCREENSHOT_PROMPT = 'Analyze this screenshot and provide insights';

export const DEFAULT_SCREENSHOT_CONFIG: Readonly<ScreenshotConfig> = Object.freeze({
  mode: 'manual',
  autoPrompt: DEFAULT_SCREENSHOT_PROMPT,
  enabled: true,
});

// A stored record: mode and prompt fall back to their defaults, `enabled` is as stored and false
// when the record lacks it. Unreadable text keeps `current` (and says so).
export function readScreenshotConfig(text: string | null, current: ScreenshotConfig): ScreenshotConfig {
  if (text === null) return current;
  try {
    const s = JSON.parse(text) as Partial<ScreenshotConfig> | null;
    if (!s || typeof s !== 'object') return current;
    return {
      mode: typeof s.mode === 'string' && s.mode ? s.mode : 'manual',
      autoPrompt: typeof s.autoPrompt === 'string' && s.autoPrompt ? s.autoPrompt : DEFAULT_SCREENSHOT_PROMPT,
      enabled: s.enabled === undefined ? false : Boolean(s.enabled),
    };
  } catch {
    console.error('Failed to parse screenshot configuration');
    return current;
  }
}

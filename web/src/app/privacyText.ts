// What privacy mode is said to do, wherever it can be switched. On macOS and Windows the system
// leaves a protected window out of every capture. X11 has no such thing: there the mode only
// keeps the windows out of Tavelin's own screenshots, and screen sharing and recording programs
// still see them, so the Linux texts say exactly that and promise nothing more.
import type { Platform } from '../bridge';

export interface PrivacyTexts {
  // Onboarding's privacy step.
  stepIntro: string;
  visibleText: string;
  hiddenTitle: string;
  hiddenText: string;
  explainVisible: string;
  explainHidden: string;
  // The settings page's line under the switch.
  settingsDetail: string;
  // The overlay's quick settings.
  quickLabel: string;
  quickOn: string;
  quickOff: string;
  // The overlay toolbar's eye button.
  toolbarOn: string;
  toolbarOff: string;
}

const CAPTURE_OS: PrivacyTexts = {
  stepIntro: "On a call, the floating window sits on your screen. Decide whether it's part of what you share.",
  visibleText: 'Behaves like any normal app window; it shows up in screen shares, recordings, and your dock/taskbar.',
  hiddenTitle: 'Hidden from shares',
  hiddenText: 'Kept out of screen shares and recordings, and its dock/taskbar icon hides while the window is tucked away.',
  explainVisible: 'Visible: whoever sees your screen in a share or a recording also sees the floating window, its transcript and its suggestions.',
  explainHidden: 'Hidden from shares: you still see the window on your own screen, but screen shares and recordings leave it out, so the people on the call do not.',
  settingsDetail: "Keeps Tavelin's windows out of screen captures and shares",
  quickLabel: 'Hide from screen shares',
  quickOn: "This window is left out of screen shares and recordings, and its dock icon hides while it's tucked away.",
  quickOff: 'This window behaves like any other app; it shows up in screen shares and recordings.',
  toolbarOn: 'Privacy Mode on. This window is hidden from screen shares and recordings. Click to show it.',
  toolbarOff: 'Privacy Mode off. This window shows up in screen shares. Click to hide it.',
};

const STILL_SEEN = 'Screen sharing and recording programs can still see it: on Linux no window can be hidden from them.';

const LINUX: PrivacyTexts = {
  stepIntro:
    "On a call, the floating window sits on your screen. On Linux it shows up in screen shares and recordings either way; decide whether Tavelin's own screenshots include it.",
  visibleText: "Behaves like any normal app window; it shows up in screen shares, recordings and Tavelin's own screenshots.",
  hiddenTitle: "Out of Tavelin's screenshots",
  hiddenText: `Left out of the screenshots Tavelin takes. ${STILL_SEEN}`,
  explainVisible: 'Visible: whoever sees your screen in a share or a recording also sees the floating window, its transcript and its suggestions.',
  explainHidden:
    "Out of Tavelin's screenshots: the screenshots Tavelin takes leave the window out. On Linux a screen share or a recording still shows it, so the people on the call can see it when you share your screen.",
  settingsDetail: `Keeps Tavelin's windows out of Tavelin's own screenshots. Screen sharing and recording programs can still see them: on Linux no window can be hidden from them.`,
  quickLabel: "Keep out of Tavelin's screenshots",
  quickOn: `This window is left out of Tavelin's own screenshots. ${STILL_SEEN}`,
  quickOff: "This window behaves like any other app; it shows up in screen shares, recordings and Tavelin's own screenshots.",
  toolbarOn: "Privacy Mode on. This window is left out of Tavelin's screenshots; screen shares and recordings still show it. Click to include it.",
  toolbarOff: "Privacy Mode off. This window shows up in Tavelin's screenshots and in screen shares. Click to leave it out of the screenshots.",
};

export function privacyTexts(platform: Platform): PrivacyTexts {
  return platform === 'linux' ? LINUX : CAPTURE_OS;
}

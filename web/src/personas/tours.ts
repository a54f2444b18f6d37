// The texts of the product tours: the onboarding's peek inside, the "How it works" slide show on
// the dashboard home, and the spotlight tour that points at parts of the dashboard.
import { safeLocalStorage } from '../data';
import type { SpotlightStep } from './spotlight';

export type Illustration = 'overlay' | 'transcript' | 'files' | 'personas' | 'practice' | 'questions' | 'privacy';

export interface Slide {
  illustration: Illustration;
  title: string;
  caption: string;
}

export const ONBOARDING_SLIDES: readonly Slide[] = [
  { illustration: 'overlay', title: 'Your live interview coach', caption: 'It hears the question and hands you a quick talking point to work from.' },
  { illustration: 'practice', title: 'Practice with scored feedback', caption: 'Run mock interviews that grade your answers and show model responses.' },
  { illustration: 'questions', title: 'Real questions, top companies', caption: 'Coding, system design, behavioral & PM, from hundreds of companies.' },
  { illustration: 'files', title: 'Grounded in your résumé', caption: 'Answers pull from your real background and files.' },
  { illustration: 'personas', title: 'Tuned to your scenario', caption: 'Behavioral, system design, coding. Pick a persona.' },
];

export const HOW_IT_WORKS_SLIDES: readonly Slide[] = [
  {
    illustration: 'overlay',
    title: 'Your live interview coach',
    caption: 'On the real call it hears the question and hands you a quick talking point to work from.',
  },
  { illustration: 'transcript', title: 'Real-time, speaker-aware', caption: "Every line is attributed as it's spoken." },
  { illustration: 'files', title: 'Grounded in your résumé', caption: 'Answers pull from your real background and files.' },
  { illustration: 'personas', title: 'Tuned to your scenario', caption: 'Behavioral, system design, coding. Pick a persona.' },
  { illustration: 'practice', title: 'Practice with scored feedback', caption: 'Run mock interviews that grade your answers and show model responses.' },
  { illustration: 'questions', title: 'Real questions, top companies', caption: 'Coding, system design, behavioral & PM, from hundreds of companies.' },
];

export const DASHBOARD_TOUR: readonly SpotlightStep[] = [
  { title: "Let's find these in the app", body: 'Quick pointer to where each part lives on your dashboard.', placement: 'center' },
  {
    selector: '[data-tour="start-listening"]',
    title: 'Live notes & coaching',
    bullets: [
      'Floating window: stays on top while you work.',
      "Listens: transcribes & labels who's speaking.",
      'Suggests a talking point to say. Pause or screenshot anytime.',
    ],
  },
  {
    selector: '[data-tour="interview-practice"]',
    title: 'Practice interviews',
    bullets: ['Scored mocks with an AI interviewer.', 'Real questions by company & role.', 'Model answers for every question.'],
  },
  {
    selector: '[data-tour="personas"]',
    title: 'Make it sound like you',
    bullets: ['Profile: answers use your résumé.', 'Persona: matches your tone & role.'],
  },
  {
    selector: '[data-tour="help"]',
    title: 'Help anytime',
    bullets: ['Help: step-by-step guides.', 'Community: ask questions and share wins in our chat.'],
    placement: 'right',
  },
];

export const HOW_IT_WORKS_SEEN_KEY = 'tv:how-it-works-seen-v2';

export function isHowItWorksSeen(): boolean {
  return safeLocalStorage.getItem(HOW_IT_WORKS_SEEN_KEY) === '1';
}

export function markHowItWorksSeen(): void {
  safeLocalStorage.setItem(HOW_IT_WORKS_SEEN_KEY, '1');
}

// What the behavioural workbench needs from the rest of interview practice: the two coaching
// calls and the answer box. The session side provides them once at start
// (`provideBehavioralParts`); the workbench and its answer coach read them here, and tests hand
// in their own.
import type { ComponentType } from 'react';
import type { Citation } from '../../data';

export interface BehavioralHintsResult {
  hints: string[];
  modelAnswer: string;
  // Whether the user's own background was enough to coach from.
  hasContext: boolean;
  citations?: Citation[];
}

export interface BehavioralGradeResult {
  score: number;
  summary: string;
  strengths: string[];
  improvements: string[];
  modelAnswer: string;
}

export interface BehavioralCoach {
  generateBehavioralHints(request: { question: string; roleLevel?: string; signal?: AbortSignal }): Promise<BehavioralHintsResult>;
  evaluateBehavioralAnswer(request: { question: string; answer: string; roleLevel?: string; signal?: AbortSignal }): Promise<BehavioralGradeResult>;
}

// The voice-or-text answer box, with its submit button hidden here.
export interface AnswerBoxProps {
  disabled?: boolean;
  onStartRecording?: () => void;
  initialText?: string;
  hideSubmitButton?: boolean;
  onTextChange?: (text: string) => void;
}

export interface BehavioralParts extends BehavioralCoach {
  AnswerInput: ComponentType<AnswerBoxProps>;
}

let parts: BehavioralParts | null = null;

export function provideBehavioralParts(next: BehavioralParts | null): void {
  parts = next;
}

export function behavioralParts(): BehavioralParts {
  if (!parts) throw new Error('The behavioural workbench was shown before interview practice provided its coaching parts.');
  return parts;
}

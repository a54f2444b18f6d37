// The read-aloud button under "A stronger answer" belongs to the speech player; the player
// gives it here when it starts, and until then the answer has no such button.
import type { ComponentType } from 'react';

export type SpeakButtonComponent = ComponentType<{ content: string }>;

let speakButton: SpeakButtonComponent | null = null;

export function provideScorecardSpeakButton(component: SpeakButtonComponent | null): void {
  speakButton = component;
}

export function SpeakSlot({ content }: { content: string }) {
  const Button = speakButton;
  return Button ? <Button content={content} /> : null;
}

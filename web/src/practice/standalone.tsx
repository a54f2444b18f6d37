// Interview practice's media pieces mounted into any element, outside the pages of the
// interface. Nothing in the program loads this module: scripts that check the built interface in
// the real web view (end-to-end tests and benchmarks) import it by the name the build manifest
// gives it.
import { createRoot } from 'react-dom/client';
import { CodeEditor, type CodeEditorProps } from '../ui';
import { ModelAnswer, type ModelAnswerProps } from './answers/ModelAnswer';
import { AssessmentReport, type AssessmentReportProps } from './results/AssessmentReport';
import { SpeakButton, type SpeakButtonProps } from './speech/SpeakButton';

export interface Mounted {
  unmount(): void;
}

export function mountSpeakButton(element: HTMLElement, props: SpeakButtonProps): Mounted {
  const root = createRoot(element);
  root.render(<SpeakButton {...props} />);
  return { unmount: () => root.unmount() };
}

export function mountModelAnswer(element: HTMLElement, props: ModelAnswerProps): Mounted {
  const root = createRoot(element);
  root.render(<ModelAnswer {...props} />);
  return { unmount: () => root.unmount() };
}

export function mountAssessmentReport(element: HTMLElement, props: AssessmentReportProps): Mounted {
  const root = createRoot(element);
  root.render(<AssessmentReport {...props} />);
  return { unmount: () => root.unmount() };
}

// An editable editor whose text is kept in the element's `data-value`.
export function mountCodeEditor(element: HTMLElement, props: CodeEditorProps): Mounted {
  const root = createRoot(element);
  element.dataset.value = props.value;
  root.render(<CodeEditor {...props} onChange={(v) => (element.dataset.value = v)} />);
  return { unmount: () => root.unmount() };
}

export { cancelSpeech, getSpeechState, speakSequence } from './speech/player';
export { createSpeechFeed } from './speech/speechFeed';
export { markdownToSpeech } from './speech/markdownToSpeech';
export { pullSpeakableChunks, splitLeadChunk } from './speech/chunking';
export { startAnswerRecording } from './recording/recorder';
export { backendTranscribe } from '../backend';
export { listInterviewResults, saveInterviewResult } from './results/results';

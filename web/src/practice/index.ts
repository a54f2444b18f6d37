// Interview practice.
export { InterviewPracticePage } from './InterviewPracticePage';

// Speech: the window's one player, chunking and the read-aloud button.
export {
  AUDIO_PLAYBACK_RATE,
  DEFAULT_TTS_SPEED,
  DEFAULT_TTS_VOICE,
  cancelSpeech,
  getSpeechState,
  isAbortError,
  pauseSpeech,
  resumeSpeech,
  speakSequence,
  subscribeSpeechState,
  type SpeakSequenceOptions,
  type SpeechState,
} from './speech/player';
export { LEAD_CHUNK_LIMIT, pullSpeakableChunks, speakableChunksOf, splitLeadChunk, type SpeakableChunks } from './speech/chunking';
export { markdownToSpeech } from './speech/markdownToSpeech';
export { createSpeechFeed, type SpeechFeed } from './speech/speechFeed';
export { SpokenWordFollower, type WordSpan } from './speech/wordFollower';
export { useSpokenWords, type SpokenWords } from './speech/useSpokenWords';
export { useSpeechState } from './speech/useSpeechState';
export { SpokenText } from './speech/SpokenText';
export { SpeakButton, type SpeakButtonProps } from './speech/SpeakButton';

// Spoken answers recorded as WAV for transcription.
export { startAnswerRecording, type AnswerRecording, type RecordedAnswer, type RecorderOptions } from './recording/recorder';
export { ANALYSER_FFT_SIZE, ANALYSER_SMOOTHING, LEVEL_BARS, formatElapsed, levelBars } from './recording/levels';
export { WAV_SAMPLE_RATE, encodeWav, wavBlob } from './recording/wav';

// Model answers and bank question text.
export {
  MODEL_ANSWER_FORMAT_RULES,
  PRODUCT_SOLUTION_FORMAT,
  SYSTEM_DESIGN_SOLUTION_FORMAT,
  modelAnswerFormatRules,
  systemDesignSolutionFormat,
} from './answers/formatRules';
export { formatModelAnswerText, normalizeAnswerMarkdown, splitModelAnswer, type ModelAnswerPart } from './answers/modelAnswer';
export { codePanelHeight, mapEditorLanguage, solutionFileName } from './answers/codePanel';
export { stripScaffold, unescapeMarkdown } from './answers/scaffold';
export { ModelAnswer, type ModelAnswerProps } from './answers/ModelAnswer';
export { CodePanel, type CodePanelProps } from './answers/CodePanel';
// Code runners: candidate, AI-inserted and lesson code runs only in their workers.
export { runCode } from './runners/runCode';
export { runJavaScript } from './runners/runJavaScript';
export { preloadPython, runPython } from './runners/runPython';
export { preloadSql, runSql } from './runners/runSql';
export { DEFAULT_TIMEOUT_MS, PYTHON_TIMEOUT_MS, SQL_MAX_ROWS, SQL_TIMEOUT_MS } from './runners/limits';
export { SQL_FIXTURE_SQL, SQL_FIXTURE_TABLES, SQL_SCHEMA_BRIEF, SQL_SCHEMA_SUMMARY, type SqlFixtureTable } from './runners/fixture';
export type { CodingLanguage, RunResult } from './runners/types';
// For Node tests elsewhere (lesson cells checked against what the runners print).
export { runInSandbox } from './runners/jsSandbox';
export { pythonSandbox, type PythonSandbox } from './runners/pythonEngine';
export { runSqlScript } from './runners/sqlEngine';

// The code workbench.
export { CODING_LANGUAGE_LABELS, codingLanguageLabel, defaultCodingLanguage, isCodingLanguage } from './workbench/language';
export { defaultCodingStarter } from './workbench/starter';
export { formatCodingAnswer, type CodingAnswer } from './workbench/answer';
export { SQL_LENS } from './workbench/sqlLens';
export {
  evaluateCodingSubmission,
  generateCodingHints,
  normalizeCodingVerdict,
  type CodingHints,
  type CodingVerdict,
} from './workbench/grading';

// Templates, sessions and saved results.
export {
  BUILT_IN_TEMPLATES,
  DEFAULT_AI_QUESTION_COUNT,
  INTERVIEW_CATEGORIES,
  INTERVIEW_VOICES,
  QUESTION_CATEGORIES,
  blankInterviewTemplate,
  getEffectiveQuestionCount,
  getInterviewCategoryLabel,
  getInterviewVoiceLabel,
  interviewKind,
  normalizeTemplate,
  questionKind,
  type InterviewTemplate,
  type QuestionCategory,
} from './templates/templates';
export {
  deleteInterviewTemplate,
  getInterviewTemplate,
  listInterviewTemplates,
  saveInterviewTemplate,
  setInterviewTemplateVoice,
  updateInterviewTemplateSettings,
} from './templates/templateStore';
export { PracticeSession, type PracticeSessionProps, type SessionCompletion } from './session/PracticeSession';
export { AssessmentReport, type AssessmentReportProps } from './session/AssessmentReport';
export { AnswerInput, type AnswerInputProps } from './session/AnswerInput';
export { Workbench } from './session/Workbench';
export type { WorkbenchProps } from './session/workbenchProps';
export { MAX_RESULTS, deleteInterviewResult, deleteInterviewResults, getInterviewResult, listInterviewResults, saveInterviewResult } from './session/results';
export { persistPracticeSession } from './session/persist';
export { formatAssessmentAsMarkdown, normalizeAssessment } from './session/assessmentFormat';
export type { InterviewAssessment, InterviewResult, PracticeTurn, PracticeVerdict } from './session/types';

// The question bank.
export {
  countCompaniesForQuestions,
  listBankCompanies,
  listBankQuestions,
  queryQuestions,
  type BankCompany,
  type BankQuestion,
  type QuestionFilter,
} from './bank/bankQueries';
export { buildBankPracticeTemplate } from './bank/bankTemplates';
export { formatBankQuestion } from './bank/formatQuestion';
export { buildPracticedQuestionIndex, getPracticedQuestionInfo } from './bank/practised';

// Coaching.
export { PLAYBOOKS, resolvePlaybook } from './coaching/playbooks';
export { buildReferenceContext, referenceBlock } from './coaching/reference';
export { evaluateBehavioralAnswer, generateBehavioralHints } from './coaching/behavioral';

// The system-design workbench: the drawing's text inventory, its answer text, grading and guide.
export {
  EMPTY_CANVAS_SUMMARY,
  UNLABELLED_CANVAS_SUMMARY,
  elementBounds,
  summarizeCanvasElements,
  type CanvasElementLike,
  type CanvasSummary,
} from './design/canvasSummary';
export { blobToBase64, formatDesignAnswer, type DesignDraft, type DesignSubmission as DesignCheckSubmission } from './design/designAnswer';
export { evaluateDesignSubmission } from './design/grading';
export { normalizeVerdict, type DesignVerdict } from './design/verdict';
export {
  DEFAULT_SYSTEM_DESIGN_GUIDE,
  answerAfterGrade,
  extractGuideSections,
  firstMermaid,
  isRichSystemDesignGuide,
  mermaidBlock,
  mermaidSource,
  resolveGuideMarkdown,
  type GuideSection,
} from './design/guide';
export { SystemDesignWorkbench, type SystemDesignWorkbenchProps } from './design/SystemDesignWorkbench';

// The behavioural workbench, its answer coach and the question's speech controls.
export { BehavioralWorkbench, type BehavioralWorkbenchProps } from './behavioral/BehavioralWorkbench';
export { BehavioralHints, type BehavioralHintsConfig, type BehavioralHintsProps } from './behavioral/BehavioralHints';
export { SpeechControl, type SpeechControlProps } from './behavioral/SpeechControl';

// Interview practice.
export { InterviewPracticePage } from './InterviewPracticePage';
// The read-aloud button, for the recap's stronger answers.
export { SpeakButton } from './speech/SpeakButton';
// Code runners: candidate, AI-inserted and lesson code runs only in their workers.
export { preloadRuntime, runCode } from './runners/runCode';
// How many companies stand behind the bank questions a user practised (the home page's figure).
export { countCompaniesForQuestions } from './bank/bankQueries';
// The tutorials' example questions: the bank's query, its question clean-up and the model-answer view.
export { queryQuestions } from './bank/bankQueries';
export { formatBankQuestion } from './bank/formatQuestion';
export { normalizeAnswerMarkdown } from './answers/modelAnswer';
export { ModelAnswer, type ModelAnswerProps } from './answers/ModelAnswer';
// For Node tests elsewhere (lesson cells checked against what the runners print).
export { DEFAULT_TIMEOUT_MS } from './runners/limits';
export { pythonSandbox, type PythonSandbox } from './runners/pythonEngine';
export { runSqlScript } from './runners/sqlEngine';

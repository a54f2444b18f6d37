// The workbench's state: the language and code, the last run, drafts reported as they change,
// and which tab is open.
import { useCallback, useEffect, useRef, useState } from 'react';
import { runCode } from '../runners/runCode';
import { preloadPython } from '../runners/runPython';
import { preloadSql } from '../runners/runSql';
import type { CodingLanguage, RunResult } from '../runners/types';
import type { CodingAnswer } from './answer';
import { defaultCodingStarter } from './starter';
import { isGraded, type WorkbenchFeedback } from './verdict';
import { initialWorkbenchLanguage, languageForNewQuestion } from './workbenchText';

export type WorkbenchTab = 'problem' | 'tips' | 'feedback';

export interface WorkbenchInputs {
  question: string;
  initialCode?: string;
  initialLanguage?: CodingLanguage;
  roundLanguage?: CodingLanguage;
  feedback?: WorkbenchFeedback | null;
  onDraft?: (answer: CodingAnswer | null) => void;
}

function warmUp(language: CodingLanguage) {
  if (language === 'python') preloadPython();
  else if (language === 'sql') preloadSql();
}

export function useCodeWorkbench({ question, initialCode, initialLanguage, roundLanguage, feedback, onDraft }: WorkbenchInputs) {
  const [language, setLanguageState] = useState<CodingLanguage>(() => initialWorkbenchLanguage(question, roundLanguage, initialLanguage));
  const [code, setCode] = useState(() => initialCode ?? defaultCodingStarter(question, language));
  const [run, setRun] = useState<RunResult | null>(null);
  const [running, setRunning] = useState(false);
  const [runFailed, setRunFailed] = useState(false);
  const [tab, setTab] = useState<WorkbenchTab>('problem');
  const [shownQuestion, setShownQuestion] = useState(question);
  const draftRef = useRef(onDraft);
  useEffect(() => {
    draftRef.current = onDraft;
  }, [onDraft]);

  const report = useCallback(
    (next: { language: CodingLanguage; code: string; run: RunResult | null }) => {
      const starter = defaultCodingStarter(question, next.language);
      draftRef.current?.(next.code.trim() === '' || next.code === starter ? null : next);
    },
    [question],
  );

  // A new question: SQL follows the question, and the code starts again.
  if (shownQuestion !== question) {
    const nextLanguage = languageForNewQuestion(question, language, roundLanguage);
    setShownQuestion(question);
    setLanguageState(nextLanguage);
    const nextCode = initialCode ?? defaultCodingStarter(question, nextLanguage);
    setCode(nextCode);
    setRun(null);
    setRunFailed(false);
    setTab('problem');
  }

  useEffect(() => warmUp(language), [language]);

  // A new verdict opens its tab: a grade the feedback, hints alone the tips.
  const lastFeedback = useRef(feedback);
  useEffect(() => {
    if (feedback && feedback !== lastFeedback.current) setTab(isGraded(feedback) ? 'feedback' : 'tips');
    lastFeedback.current = feedback;
  }, [feedback]);

  const edit = (next: string) => {
    setCode(next);
    report({ language, code: next, run });
  };

  const chooseLanguage = (next: CodingLanguage) => {
    if (next === language) return;
    const starter = defaultCodingStarter(question, next);
    setLanguageState(next);
    setCode(starter);
    setRun(null);
    report({ language: next, code: starter, run: null });
  };

  const execute = async () => {
    if (running) return;
    const source = code;
    setRunning(true);
    setRunFailed(false);
    try {
      const result = await runCode(language, source);
      setRun(result);
      report({ language, code: source, run: result });
    } catch {
      setRunFailed(true);
    } finally {
      setRunning(false);
    }
  };

  const reset = () => {
    const starter = defaultCodingStarter(question, language);
    setCode(starter);
    setRun(null);
    report({ language, code: starter, run: null });
  };

  return { language, chooseLanguage, code, edit, run, running, runFailed, dismissRunFailure: () => setRunFailed(false), execute, reset, tab, setTab };
}

// A running practice interview: the interviewer asks one question per turn and reads it aloud,
// the user answers, and at the planned number of questions (or earlier, on request or when a
// round's time is up) the whole interview is graded, saved and shown as a report.
import { Volume2, VolumeX } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { userFacingMessage } from '../../ai';
import { abortError, isAbortError } from '../../bridge';
import { AlertBanner, Button, Spinner, Tooltip } from '../../ui';
import { Badge } from '../parts';
import styles from '../practice.module.css';
import { speakableChunksOf } from '../speech/chunking';
import { cancelSpeech, pauseSpeech, resumeSpeech, speakSequence } from '../speech/player';
import { createSpeechFeed } from '../speech/speechFeed';
import { useSpeechState } from '../speech/useSpeechState';
import { useSpokenWords } from '../speech/useSpokenWords';
import { setInterviewTemplateVoice } from '../templates/templateStore';
import { INTERVIEW_VOICES, getEffectiveQuestionCount, questionKind, type InterviewTemplate } from '../templates/templates';
import { generateAssessment } from './assessment';
import { AssessmentReport } from './AssessmentReport';
import { newPracticeSessionId, persistPracticeSession } from './persist';
import { streamNextQuestion } from './questionTurn';
import { askedCategories, reportStyle } from './reportStyle';
import { deleteInterviewResult, saveInterviewResult } from './results';
import {
  ASSESSMENT_FAILED,
  EMPTY_QUESTION,
  INTERVIEWER_SILENT,
  INTERVIEWER_SLOW,
  QUESTION_FAILED,
  SESSION_TIMERS,
  advance,
  formatTimeLeft,
  withTurn,
} from './sessionLogic';
import { SKIPPED_ANSWER, turnVerdict, type HistoryEntry, type InterviewAssessment, type PracticeDraft, type PracticeTurn } from './types';
import { Workbench } from './Workbench';

export type SessionPhase = 'loading-question' | 'awaiting-answer' | 'grading-code' | 'assessing' | 'done' | 'error';

export interface SessionCompletion {
  assessment: InterviewAssessment | null;
  turns: PracticeTurn[];
  resultId?: string;
  timedOut: boolean;
}

export interface PracticeSessionProps {
  template: InterviewTemplate;
  onExit: () => void;
  onRestart: () => void;
  deadlineAt?: number;
  onCompleted?: (completion: SessionCompletion) => void;
}

const SAVED_AFTER_MS = 800;

export function PracticeSession({ template, onExit, onRestart, deadlineAt, onCompleted }: PracticeSessionProps) {
  const sessionId = useRef(newPracticeSessionId());
  const planned = getEffectiveQuestionCount(template);
  const [phase, setPhase] = useState<SessionPhase>('loading-question');
  const [question, setQuestion] = useState('');
  const [turns, setTurns] = useState<PracticeTurn[]>([]);
  // The newest question asked (the number of questions answered when it was asked).
  const [current, setCurrent] = useState(0);
  const [reviewing, setReviewing] = useState<number | null>(null);
  const [error, setError] = useState<{ message: string; retry: 'load' | 'assess' | null } | null>(null);
  const [voice, setVoice] = useState(template.voice);
  const [muted, setMuted] = useState(false);
  const [draftState, setDraftState] = useState<'saving' | 'saved' | null>(null);
  // The drafts kept per question, as the workbench starts from them.
  const [draftsShown, setDraftsShown] = useState<Record<number, PracticeDraft>>({});
  const [assessment, setAssessment] = useState<InterviewAssessment | null>(null);
  const [resultId, setResultId] = useState<string | undefined>(undefined);
  const [now, setNow] = useState(() => Date.now());

  // What the running flow reads between awaits, always current.
  const history = useRef<HistoryEntry[]>([]);
  const turnsRef = useRef<PracticeTurn[]>([]);
  const drafts = useRef(new Map<number, PracticeDraft>());
  const request = useRef<AbortController | null>(null);
  const alive = useRef(true);
  const mutedRef = useRef(false);
  const voiceRef = useRef(template.voice);
  const phaseRef = useRef<SessionPhase>('loading-question');
  const currentRef = useRef(0);
  const questionRef = useRef('');
  const timedOutOnce = useRef(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const speech = useSpeechState();
  const words = useSpokenWords(reviewing === null ? question : '');

  const shownIndex = reviewing ?? current;

  const setPhaseBoth = (p: SessionPhase) => {
    phaseRef.current = p;
    setPhase(p);
  };
  const setTurnsBoth = (next: PracticeTurn[]) => {
    turnsRef.current = next;
    setTurns(next);
  };

  const speak = useCallback(
    (chunks: Iterable<string> | AsyncIterable<string>) => {
      speakSequence(chunks, { voice: voiceRef.current, onPhrase: words.onPhrase, onProgress: words.onProgress, onEnd: words.clear }).catch((reason: unknown) => {
        if (!isAbortError(reason)) console.warn('TTS stream failed:', reason);
      });
    },
    [words.onPhrase, words.onProgress, words.clear],
  );

  const loadQuestion = useCallback(
    async (answered: number) => {
      request.current?.abort();
      const controller = new AbortController();
      request.current = controller;
      cancelSpeech();
      words.clear();
      questionRef.current = '';
      setQuestion('');
      setError(null);
      setReviewing(null);
      currentRef.current = answered;
      setCurrent(answered);
      setPhaseBoth('loading-question');
      let first = false;
      let slow = false;
      // Both wait for the first piece only: a question that streams slowly is still an answer.
      const slowTimer = setTimeout(() => {
        slow = true;
        controller.abort();
      }, SESSION_TIMERS.slowFirstPieceMs);
      const watchdog = setTimeout(() => {
        if (alive.current && request.current === controller && phaseRef.current === 'loading-question') {
          controller.abort();
          setError({ message: INTERVIEWER_SILENT, retry: 'load' });
          setPhaseBoth('error');
        }
      }, SESSION_TIMERS.silenceWatchdogMs);
      const stopTimers = () => {
        clearTimeout(slowTimer);
        clearTimeout(watchdog);
      };
      const feed = mutedRef.current ? null : createSpeechFeed();
      if (feed) speak(feed);
      let full = '';
      try {
        for await (const piece of streamNextQuestion({ template, history: history.current, answeredCount: answered, signal: controller.signal })) {
          if (controller.signal.aborted) break;
          if (!first) {
            first = true;
            stopTimers();
          }
          full = piece.full;
          feed?.push(piece.delta);
          questionRef.current = full;
          setQuestion(full);
        }
        stopTimers();
        if (controller.signal.aborted) throw abortError();
        feed?.finish();
        const text = full.trim();
        if (!text) {
          setError({ message: EMPTY_QUESTION, retry: 'load' });
          setPhaseBoth('error');
          return;
        }
        questionRef.current = text;
        setQuestion(text);
        history.current = [...history.current, { role: 'assistant', content: text }];
        setPhaseBoth('awaiting-answer');
      } catch (reason) {
        stopTimers();
        feed?.finish({ flush: false });
        if (!alive.current || request.current !== controller) return;
        if (slow) {
          cancelSpeech();
          setError({ message: INTERVIEWER_SLOW, retry: 'load' });
          setPhaseBoth('error');
          return;
        }
        if (controller.signal.aborted || isAbortError(reason)) return;
        cancelSpeech();
        setError({ message: userFacingMessage(reason) || QUESTION_FAILED, retry: 'load' });
        setPhaseBoth('error');
      } finally {
        if (request.current === controller && phaseRef.current !== 'loading-question') request.current = null;
      }
    },
    [template, speak, words],
  );

  const assess = useCallback(
    async (list: PracticeTurn[], timedOut = false) => {
      request.current?.abort();
      const controller = new AbortController();
      request.current = controller;
      cancelSpeech();
      setError(null);
      setPhaseBoth('assessing');
      try {
        const result = await generateAssessment({ template, turns: list, signal: controller.signal });
        if (!alive.current || controller.signal.aborted) return;
        let id: string | undefined;
        try {
          id = saveInterviewResult({
            templateId: template.id,
            templateTitle: template.title,
            assessment: result,
            turns: list,
            bankQuestionIds: template.bankQuestionIds,
            questionCategories: askedCategories(template, list),
          }).id;
        } catch (reason) {
          console.warn('Saving the practice result failed:', reason);
        }
        void persistPracticeSession({ template, turns: list, assessment: result, conversationId: sessionId.current }).catch((reason: unknown) =>
          console.warn('Saving the practice conversation failed:', reason),
        );
        setAssessment(result);
        setResultId(id);
        setPhaseBoth('done');
        onCompleted?.({ assessment: result, turns: list, resultId: id, timedOut });
      } catch (reason) {
        if (!alive.current || controller.signal.aborted || isAbortError(reason)) return;
        setError({ message: userFacingMessage(reason) || ASSESSMENT_FAILED, retry: 'assess' });
        setPhaseBoth('error');
      }
    },
    [template, onCompleted],
  );

  useEffect(() => {
    alive.current = true;
    const first = setTimeout(() => void loadQuestion(0), 0);
    return () => {
      clearTimeout(first);
      alive.current = false;
      request.current?.abort();
      cancelSpeech();
      if (savedTimer.current) clearTimeout(savedTimer.current);
    };
    // The first question loads once, when the session opens.
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  // The draft of the newest question, when it has one.
  const newestDraft = (): PracticeDraft | null => {
    const draft = drafts.current.get(currentRef.current);
    return draft && draft.answer.trim() ? { ...draft, answer: draft.answer.trim() } : null;
  };

  // The newest question's turn written, and its answer added to the conversation.
  const commitNewest = (turn: PracticeTurn): PracticeTurn[] => {
    const list = withTurn(turnsRef.current, currentRef.current, turn);
    history.current = [...history.current, { role: 'user', content: turn.answer }];
    drafts.current.delete(currentRef.current);
    setTurnsBoth(list);
    return list;
  };

  const goOn = (list: PracticeTurn[]) => {
    if (list.length >= planned) void assess(list);
    else void loadQuestion(list.length);
  };

  const next = () => {
    if (phaseRef.current !== 'awaiting-answer') return;
    if (reviewing !== null) {
      const target = reviewing + 1;
      setReviewing(target >= currentRef.current ? null : target);
      return;
    }
    const step = advance(turnsRef.current, history.current, currentRef.current, questionRef.current, newestDraft());
    history.current = step.history;
    drafts.current.delete(currentRef.current);
    setTurnsBoth(step.turns);
    goOn(step.turns);
  };

  // A check of code or a design by its workbench: the turn of the question on screen is written
  // with the verdict and the session waits for "Next".
  const check = async (grade: (signal: AbortSignal) => Promise<PracticeTurn>, failure: string) => {
    if (phaseRef.current !== 'awaiting-answer' || reviewing !== null) return;
    request.current?.abort();
    const controller = new AbortController();
    request.current = controller;
    setError(null);
    setPhaseBoth('grading-code');
    try {
      const turn = await grade(controller.signal);
      if (!alive.current || controller.signal.aborted) return;
      setTurnsBoth(withTurn(turnsRef.current, currentRef.current, turn));
      setPhaseBoth('awaiting-answer');
    } catch (reason) {
      if (!alive.current || controller.signal.aborted || isAbortError(reason)) return;
      // The answer stays on screen to be checked again.
      console.warn('Grading the answer failed:', reason);
      setError({ message: failure, retry: null });
      setPhaseBoth('awaiting-answer');
    }
  };

  const endAndAssess = () => {
    const p = phaseRef.current;
    if (p === 'assessing' || p === 'done') return;
    // The answer typed for the question on screen counts, as it does when time runs out.
    let list = turnsRef.current;
    const draft = newestDraft();
    if (draft && questionRef.current && p === 'awaiting-answer' && reviewing === null && !turnVerdict(list[currentRef.current])) {
      list = commitNewest({ ...draft, question: questionRef.current });
    }
    if (list.length === 0) {
      request.current?.abort();
      cancelSpeech();
      onExit();
      return;
    }
    void assess(list);
  };

  // The time box of a loop round.
  useEffect(() => {
    if (deadlineAt === undefined) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [deadlineAt]);
  useEffect(() => {
    if (deadlineAt === undefined || timedOutOnce.current || now < deadlineAt) return;
    if (phaseRef.current === 'assessing' || phaseRef.current === 'done') return;
    timedOutOnce.current = true;
    cancelSpeech();
    let list = turnsRef.current;
    const draft = newestDraft();
    if (draft && questionRef.current && !turnVerdict(list[currentRef.current])) list = commitNewest({ ...draft, question: questionRef.current });
    if (list.length === 0) {
      request.current?.abort();
      onCompleted?.({ assessment: null, turns: [], timedOut: true });
      onExit();
      return;
    }
    void assess(list, true);
  });

  const onDraft = (draft: PracticeDraft | null) => {
    const text = draft?.answer ?? '';
    if (reviewing !== null) {
      // Editing an answered spoken question replaces its stored answer; code and designs under
      // review stay as they were answered.
      if (questionKind(template, reviewing) !== 'spoken') return;
      const list = turnsRef.current.map((t, i) => (i === reviewing ? { ...t, answer: text.trim() || SKIPPED_ANSWER } : t));
      setTurnsBoth(list);
    } else {
      if (draft && text.trim()) drafts.current.set(currentRef.current, draft);
      else drafts.current.delete(currentRef.current);
      setDraftsShown(Object.fromEntries(drafts.current));
    }
    if (savedTimer.current) clearTimeout(savedTimer.current);
    if (!text.trim()) {
      setDraftState(null);
      return;
    }
    setDraftState('saving');
    savedTimer.current = setTimeout(() => setDraftState('saved'), SAVED_AFTER_MS);
  };

  const replay = () => {
    const text = reviewing === null ? questionRef.current : (turnsRef.current[reviewing]?.question ?? '');
    if (!text || mutedRef.current) return;
    speak(speakableChunksOf(text));
  };

  const toggleMute = () => {
    const next = !mutedRef.current;
    mutedRef.current = next;
    setMuted(next);
    if (next) {
      cancelSpeech();
      words.clear();
    }
  };

  const chooseVoice = (id: string) => {
    voiceRef.current = id;
    setVoice(id);
    setInterviewTemplateVoice(template.id, id);
  };

  const shownTurn = turns[shownIndex];
  const shownQuestion = reviewing !== null && shownTurn ? shownTurn.question : question;
  const kind = questionKind(template, shownIndex);
  // The answer a workbench starts from: the turn under review, or the newest question's draft
  // (else its checked turn).
  const asDraft = (t: PracticeTurn): PracticeDraft => ({ ...t, answer: t.answer === SKIPPED_ANSWER ? '' : t.answer });
  const initial = reviewing !== null ? (shownTurn ? asDraft(shownTurn) : null) : (draftsShown[current] ?? (shownTurn ? asDraft(shownTurn) : null));
  const canNavigate = phase === 'awaiting-answer';
  const timeLeft = deadlineAt === undefined ? null : Math.max(0, deadlineAt - now);
  const numbers = useMemo(() => Array.from({ length: current + (phase === 'loading-question' ? 0 : 1) }, (_, i) => i), [current, phase]);

  if (phase === 'done' && assessment) {
    const style = reportStyle(turns, askedCategories(template, turns));
    return (
      <AssessmentReport
        assessment={assessment}
        templateTitle={template.title}
        coding={style.graded}
        answerLayouts={style.layouts}
        onPracticeAgain={onRestart}
        onBackToSetup={onExit}
        onDelete={
          resultId
            ? () => {
                deleteInterviewResult(resultId);
                onExit();
              }
            : undefined
        }
      />
    );
  }

  return (
    <section className={styles.session} aria-label="Practice session" data-phase={phase}>
      <div className={styles.spread}>
        <div className={styles.stack} style={{ gap: 4 }}>
          <h2 style={{ margin: 0 }}>{template.title}</h2>
          <span className={styles.hint}>
            Question {Math.min(shownIndex + 1, planned)} of {planned}
          </span>
        </div>
        <div className={styles.row}>
          {timeLeft !== null && (
            <Tooltip content="Time left in this round; it can't be paused">
              <span className={styles.badge} data-tone={timeLeft <= 5 * 60_000 ? 'destructive' : undefined} data-testid="time-left">
                {formatTimeLeft(timeLeft)} left
              </span>
            </Tooltip>
          )}
          <div className={styles.row} role="group" aria-label="Interviewer voice">
            {INTERVIEW_VOICES.map((v) => (
              <button key={v.id} type="button" className={styles.chip} aria-pressed={voice === v.id} disabled={speech.speaking} title={v.description} onClick={() => chooseVoice(v.id)}>
                {v.label}
              </button>
            ))}
          </div>
          <Button size="sm" variant="ghost" onClick={toggleMute}>
            {muted ? <VolumeX size={14} /> : <Volume2 size={14} />}
            {muted ? 'Unmute interviewer' : 'Mute interviewer'}
          </Button>
          <Button size="sm" onClick={endAndAssess} disabled={phase === 'assessing'}>
            End &amp; assess
          </Button>
        </div>
      </div>
      <div className={styles.spread}>
        <div className={styles.numbers} role="group" aria-label="Questions">
          <Button size="sm" variant="ghost" disabled={!canNavigate || shownIndex === 0} onClick={() => setReviewing(shownIndex - 1)}>
            Prev
          </Button>
          {numbers.map((i) => (
            <button
              key={i}
              type="button"
              className={styles.number}
              aria-current={i === shownIndex ? 'true' : undefined}
              disabled={!canNavigate}
              onClick={() => setReviewing(i === current ? null : i)}
            >
              {i + 1}
            </button>
          ))}
          {reviewing !== null && <Badge tone="secondary">Reviewing</Badge>}
        </div>
        <div className={styles.row}>
          {draftState && <span className={styles.hint}>{draftState === 'saving' ? 'Saving…' : 'Saved'}</span>}
          <Button variant="primary" disabled={!canNavigate} onClick={next}>
            Next
          </Button>
        </div>
      </div>
      {error && (
        <AlertBanner
          variant="error"
          title="Something went wrong"
          description={error.message}
          action={
            error.retry && (
              <Button size="sm" onClick={() => (error.retry === 'assess' ? void assess(turnsRef.current) : void loadQuestion(currentRef.current))}>
                Retry
              </Button>
            )
          }
        />
      )}
      {phase === 'assessing' && <AlertBanner variant="loading" title="Grading your interview…" />}
      {phase === 'loading-question' && !question && (
        <div className={styles.row}>
          <Spinner /> <span className={styles.hint}>The interviewer is thinking…</span>
        </div>
      )}
      {(phase !== 'loading-question' || question) && phase !== 'assessing' && shownQuestion && (
        <Workbench
          kind={kind}
          question={shownQuestion}
          questionIndex={shownIndex}
          highlight={reviewing === null ? words.highlight : null}
          speaking={speech.speaking}
          paused={speech.paused}
          onPauseSpeech={() => void pauseSpeech()}
          onResumeSpeech={() => void resumeSpeech()}
          onReplaySpeech={replay}
          canReplay={!muted && phase === 'awaiting-answer'}
          disabled={(phase !== 'awaiting-answer' && phase !== 'grading-code') || (reviewing !== null && kind !== 'spoken')}
          busy={phase === 'grading-code'}
          initial={initial}
          turn={shownTurn}
          roleLevel={template.roleLevel}
          roundLanguage={template.codingLanguage}
          guideMarkdown={template.customModelAnswers?.[shownIndex] || undefined}
          onStartRecording={() => cancelSpeech()}
          onDraft={onDraft}
          onCheck={(grade, failure) => void check(grade, failure)}
        />
      )}
    </section>
  );
}

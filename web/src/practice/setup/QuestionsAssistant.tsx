// The refinement assistant beside an interview's question list: the user asks for changes in
// words (or with a quick action) and every change of the list is stored on the template.
import { useRef, useState } from 'react';
import { errorText, isAbortError } from '../../bridge';
import { AlertBanner, Button } from '../../ui';
import styles from '../base/practice.module.css';
import { updateInterviewTemplateSettings } from '../templates/templateStore';
import { MAX_PREPARED_QUESTIONS, QUESTION_CATEGORIES, normalizeQuestionCategory, type InterviewTemplate } from '../templates/templates';
import { assistInterviewQuestions, type AssistQuestion, type AssistTools } from './assist';
import { QUESTION_CATEGORY_LABELS } from './TemplateCard';

export const QUICK_ACTIONS: ReadonlyArray<{ label: string; instruction: string; send: boolean }> = [
  { label: 'Add 3 more', instruction: 'Add 3 more high-signal questions for this role.', send: true },
  { label: 'Find questions online', instruction: 'Find real interview questions for this role online and add the best ones.', send: true },
  { label: 'Crawl a URL…', instruction: 'Crawl this URL and add questions: https://', send: false },
  { label: 'Make harder', instruction: 'Make the questions harder / more senior.', send: true },
  { label: 'More system design', instruction: 'Add 2 more system design questions.', send: true },
  { label: 'More behavioral', instruction: 'Add 2 more behavioral questions.', send: true },
];

export const ASSISTANT_GREETING =
  'Tell me how to change these questions: add some, make them harder, focus on a topic, or paste a link to a job posting or question list and I will work from it.';

// The company an interview is about, from a title ending "at <company>".
export function companyFromTitle(title: string): string | undefined {
  const m = /\bat\s+(.+?)\s*$/i.exec(title);
  return m ? m[1] : undefined;
}

function listOf(t: InterviewTemplate): AssistQuestion[] {
  return t.customQuestions.map((question, i) => ({ question, category: t.customQuestionCategories?.[i] ?? 'behavioral' }));
}

interface ChatLine {
  role: 'assistant' | 'user';
  text: string;
}

export function QuestionsAssistant({
  template,
  onClose,
  onChanged,
  tools,
}: {
  template: InterviewTemplate;
  onClose: () => void;
  onChanged: () => void;
  tools?: AssistTools;
}) {
  const [questions, setQuestions] = useState<AssistQuestion[]>(() => listOf(template));
  const [chat, setChat] = useState<ChatLine[]>([{ role: 'assistant', text: ASSISTANT_GREETING }]);
  const [input, setInput] = useState('');
  const [progress, setProgress] = useState('');
  const abort = useRef<AbortController | null>(null);
  const company = companyFromTitle(template.title);

  const store = (list: readonly AssistQuestion[]) => {
    const kept = list.filter((q) => q.question.trim() !== '').slice(0, MAX_PREPARED_QUESTIONS);
    updateInterviewTemplateSettings(template.id, { customQuestions: kept.map((q) => q.question.trim()), customQuestionCategories: kept.map((q) => q.category) });
    onChanged();
  };

  const send = async (instruction: string) => {
    const text = instruction.trim();
    if (!text || abort.current) return;
    const controller = new AbortController();
    abort.current = controller;
    setInput('');
    setChat((c) => [...c, { role: 'user', text }]);
    try {
      const result = await assistInterviewQuestions({
        instruction: text,
        current: questions.filter((q) => q.question.trim() !== ''),
        role: template.roleLevel,
        company,
        onProgress: setProgress,
        signal: controller.signal,
        tools,
      });
      if (controller.signal.aborted) return;
      setQuestions(result.questions);
      store(result.questions);
      setChat((c) => [...c, { role: 'assistant', text: result.researchNote ? `${result.summary} (${result.researchNote})` : result.summary }]);
    } catch (reason) {
      if (controller.signal.aborted || isAbortError(reason)) return;
      setChat((c) => [...c, { role: 'assistant', text: `Sorry, that didn't work: ${errorText(reason)}` }]);
    } finally {
      abort.current = null;
      setProgress('');
    }
  };

  const stop = () => {
    abort.current?.abort();
    abort.current = null;
    setProgress('');
    setChat((c) => [...c, { role: 'assistant', text: 'Stopped.' }]);
  };

  const filled = questions.filter((q) => q.question.trim() !== '').length;
  return (
    <section className={styles.stack} aria-label="Refine questions">
      <div className={styles.spread}>
        <h2>{template.title}</h2>
        <Button onClick={onClose}>Done</Button>
      </div>
      <div className={styles.columns}>
        <div className={styles.stack}>
          <strong>
            Questions {filled}/{MAX_PREPARED_QUESTIONS}
          </strong>
          {questions.map((q, i) => (
            <div key={i} className={styles.row}>
              <input
                className={styles.input}
                style={{ flex: 1 }}
                aria-label={`Question ${i + 1}`}
                value={q.question}
                onChange={(e) => setQuestions(questions.map((x, j) => (j === i ? { ...x, question: e.target.value } : x)))}
                onBlur={() => store(questions)}
              />
              <select
                className={styles.select}
                style={{ width: 'auto' }}
                aria-label={`Category of question ${i + 1}`}
                value={q.category}
                onChange={(e) => {
                  const next = questions.map((x, j) => (j === i ? { ...x, category: normalizeQuestionCategory(e.target.value) } : x));
                  setQuestions(next);
                  store(next);
                }}
              >
                {QUESTION_CATEGORIES.map((c) => (
                  <option key={c} value={c}>
                    {QUESTION_CATEGORY_LABELS[c]}
                  </option>
                ))}
              </select>
            </div>
          ))}
          {questions.length < MAX_PREPARED_QUESTIONS && (
            <div>
              <Button size="sm" onClick={() => setQuestions([...questions, { question: '', category: 'behavioral' }])}>
                Add question
              </Button>
            </div>
          )}
        </div>
        <div className={styles.stack}>
          <div className={styles.chat} aria-live="polite">
            {chat.map((line, i) => (
              <div key={i} className={styles.bubble} data-role={line.role}>
                {line.text}
              </div>
            ))}
          </div>
          {progress && (
            <AlertBanner
              variant="loading"
              title={progress}
              action={
                <Button size="sm" onClick={stop}>
                  Stop
                </Button>
              }
            />
          )}
          <div className={styles.row}>
            {QUICK_ACTIONS.map((a) => (
              <button
                key={a.label}
                type="button"
                className={styles.chip}
                disabled={progress !== ''}
                onClick={() => (a.send ? void send(a.instruction) : setInput(a.instruction))}
              >
                {a.label}
              </button>
            ))}
          </div>
          <textarea
            className={styles.textarea}
            aria-label="Ask for a change"
            value={input}
            onChange={(e) => setInput(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey) {
                e.preventDefault();
                void send(input);
              }
            }}
          />
          <div>
            <Button variant="primary" disabled={progress !== '' || !input.trim()} onClick={() => void send(input)}>
              Send
            </Button>
          </div>
        </div>
      </div>
    </section>
  );
}

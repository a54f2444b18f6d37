// The dashboard's home ("/dashboard"): shortcuts into the overlay and the other pages, practice
// and conversation figures, and the latest conversations. It opens the "How it works" tour by
// itself the first time.
import dayjs from 'dayjs';
import relativeTime from 'dayjs/plugin/relativeTime';
import { BookOpen, Headphones, HelpCircle, MessagesSquare, Mic, UserRound } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { PATHS } from '../app';
import { STORAGE_KEYS, onSyncedKeys, signalConversationSelected, signalStartListening } from '../data';
import { HowItWorksTour } from '../personas';
import { Button, PageLayout } from '../ui';
import { useHistory } from '../recaps';
import { countCompanies } from './companies';
import { conversationFigures, plainPreview, practiceFigures, questionCount, sessionLength } from './homeFigures';
import { readPracticeResults, readTemplateBankQuestionIds } from './practiceResults';
import styles from './home.module.css';

dayjs.extend(relativeTime);

export const LISTENING_NOTE_MS = 2500;

function Figure({ label, value, hint, testId }: { label: string; value: React.ReactNode; hint: string; testId: string }) {
  return (
    <div className={styles.figure} data-testid={testId}>
      <span className={styles.figureLabel}>{label}</span>
      <strong className={styles.figureValue}>{value}</strong>
      <span className={styles.hint}>{hint}</span>
    </div>
  );
}

export function HomePage() {
  const navigate = useNavigate();
  const { conversations } = useHistory();
  const [listening, setListening] = useState(false);
  const [tourOpen, setTourOpen] = useState(false);
  const [results, setResults] = useState(readPracticeResults);
  const [companies, setCompanies] = useState<number | null>(null);
  const [now] = useState(() => Date.now());

  useEffect(() => onSyncedKeys([STORAGE_KEYS.INTERVIEW_RESULTS, STORAGE_KEYS.INTERVIEW_TEMPLATES], () => setResults(readPracticeResults())), []);

  useEffect(() => {
    if (!listening) return;
    const t = setTimeout(() => setListening(false), LISTENING_NOTE_MS);
    return () => clearTimeout(t);
  }, [listening]);

  const ids = useMemo(() => [...results.flatMap((r) => r.bankQuestionIds), ...readTemplateBankQuestionIds()], [results]);
  useEffect(() => {
    let live = true;
    countCompanies(ids).then(
      (n) => live && setCompanies(n),
      () => live && setCompanies(0),
    );
    return () => {
      live = false;
    };
  }, [ids]);

  const practice = practiceFigures(results);
  const figures = conversationFigures(conversations, now);
  const recent = [...conversations].sort((a, b) => b.updatedAt - a.updatedAt).slice(0, 2);

  return (
    <PageLayout title="Dashboard" description="Your Tavelin activity at a glance.">
      <div className={styles.home}>
        <section className={styles.actions}>
          <div className={styles.listen}>
            <Button
              variant="primary"
              data-tour="start-listening"
              onClick={() => {
                signalStartListening();
                setListening(true);
              }}
            >
              <Headphones size={15} aria-hidden="true" /> {listening ? 'Listening started' : 'Start listening'}
            </Button>
            {listening && <span className={styles.hint}>Started in the floating overlay.</span>}
          </div>
          <Button onClick={() => navigate(PATHS.chats)}>
            <MessagesSquare size={15} aria-hidden="true" /> All recaps
          </Button>
          <Button data-tour="interview-practice" onClick={() => navigate(PATHS.interviewPractice)}>
            <Mic size={15} aria-hidden="true" /> Interview practice
          </Button>
          <Button data-tour="personas" onClick={() => navigate(PATHS.personas)}>
            <UserRound size={15} aria-hidden="true" /> Personas
          </Button>
          <Button variant="ghost" title="A quick tour of how Tavelin works" onClick={() => setTourOpen(true)}>
            <HelpCircle size={15} aria-hidden="true" /> How it works
          </Button>
        </section>

        <section className={styles.block}>
          <h2>Interview practice</h2>
          <div className={styles.figures}>
            <Figure
              testId="fig-sessions"
              label="Sessions"
              value={practice.sessions}
              hint={practice.sessions === 0 ? 'start your first mock' : 'practice sessions completed'}
            />
            <Figure
              testId="fig-avg-score"
              label="Avg score"
              value={practice.average === null ? '–' : `${practice.average} / 5`}
              hint={practice.average === null ? 'no scored sessions yet' : 'across scored sessions'}
            />
            <Figure testId="fig-questions" label="Questions practiced" value={practice.questions} hint="answers you've worked through" />
            <Figure
              testId="fig-companies"
              label="Companies"
              value={companies === null ? '…' : companies}
              hint={companies ? "you've practiced / prepped" : 'start a company interview'}
            />
          </div>
          {practice.recent.length > 0 && (
            <ul className={styles.results}>
              {practice.recent.map((r) => (
                <li key={r.id}>
                  <button type="button" className={styles.result} onClick={() => navigate(PATHS.interviewPractice, { state: { resultId: r.id } })}>
                    <span className={styles.resultTitle}>{r.templateTitle || 'Interview'}</span>
                    {r.overallScore > 0 && <span className={styles.score}>{r.overallScore} / 5</span>}
                    <span className={styles.hint}>{dayjs(r.createdAt).fromNow()}</span>
                    <span className={styles.hint}>{questionCount(r.answers.length)}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>

        <section className={styles.block}>
          <h2>Conversations</h2>
          <div className={styles.figures}>
            <Figure testId="fig-conversations" label="Conversations" value={figures.count} hint={`${figures.thisWeek} this week`} />
            <Figure
              testId="fig-messages"
              label="Messages"
              value={figures.messages}
              hint={figures.average === null ? 'across all chats' : `~${figures.average} avg / conversation`}
            />
            <Figure testId="fig-days" label="Days active" value={figures.daysActive} hint="days with conversation activity" />
          </div>
        </section>

        <section className={styles.block}>
          <div className={styles.blockHead}>
            <h2>Recent conversations</h2>
            {conversations.length > 2 && (
              <Button size="sm" variant="ghost" onClick={() => navigate(PATHS.chats)}>
                View all
              </Button>
            )}
          </div>
          {recent.length === 0 ? (
            <p className={styles.hint}>
              No conversations yet. Click <em>Start listening</em> to begin.
            </p>
          ) : (
            <ul className={styles.recent}>
              {recent.map((c) => {
                const length = sessionLength(c.createdAt, c.updatedAt);
                const first = c.firstUserMessage ? plainPreview(c.firstUserMessage) : '';
                return (
                  <li
                    key={c.id}
                    className={styles.conversation}
                    data-testid="recent-conversation"
                    onClick={() => navigate(`${PATHS.chats}/view/${encodeURIComponent(c.id)}`)}
                  >
                    <div className={styles.conversationMain}>
                      <strong>{c.title || 'Untitled conversation'}</strong>
                      {first && <p className={styles.firstMessage}>{first}</p>}
                      <span className={styles.hint}>
                        {dayjs(c.updatedAt).fromNow()} · {c.messageCount} messages
                        {length && <span data-testid="session-length"> · {length} session</span>}
                      </span>
                    </div>
                    <Button
                      size="sm"
                      onClick={(e) => {
                        e.stopPropagation();
                        signalConversationSelected(c.id);
                      }}
                    >
                      <BookOpen size={13} aria-hidden="true" /> Overlay
                    </Button>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      </div>
      <HowItWorksTour open={tourOpen ? true : undefined} onOpenChange={setTourOpen} />
    </PageLayout>
  );
}

// The recaps list ("/chats"): every stored conversation, searched by title and transcript,
// filtered by days, grouped by day, 30 more at a time as the reader scrolls; with selection and
// deleting several at once.
import dayjs from 'dayjs';
import { CheckSquare, LayoutGrid, List, Search, Square, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { PATHS } from '../../app';
import { STORAGE_KEYS, deleteConversation, onSyncedKeys, scheduleSync, type ConversationSummary } from '../../data';
import { Button, Dialog, Empty, PageLayout, SCROLL_AREA_ATTRIBUTE } from '../../ui';
import { readAllScorecards, type StoredScorecards } from '../scorecard/store';
import { scoreTone } from '../scorecard/tone';
import { DELETE_SYNC_DELAY_MS, useHistory } from '../useHistory';
import { ALL_TIME, type DateRange } from './dateRange';
import { DateRangePicker } from './DateRangePicker';
import { PAGE_SIZE, deletePrompt, filterConversations, groupByDay, markQuery } from './recapsList';
import { readListViewMode, writeListViewMode, type ListViewMode } from './viewMode';
import styles from './list.module.css';

export const SENTINEL_MARGIN_PX = 300;

function Marked({ text, query }: { text: string; query: string }) {
  return <>{markQuery(text, query).map((m, i) => (m.marked ? <mark key={i}>{m.text}</mark> : m.text))}</>;
}

function InterviewBadge({ score }: { score: number }) {
  return (
    <span className={styles.badge} title={`Interview scorecard: ${score}/5 · ${scoreTone(score).word}`} data-testid="interview-badge">
      {score}/5
    </span>
  );
}

function Row({
  c,
  mode,
  query,
  snippet,
  selected,
  selecting,
  score,
  onOpen,
  onToggle,
}: {
  c: ConversationSummary;
  mode: ListViewMode;
  query: string;
  snippet: string | undefined;
  selected: boolean;
  selecting: boolean;
  score: number | null;
  onOpen: () => void;
  onToggle: () => void;
}) {
  const text = snippet ?? (mode === 'cards' ? (c.preview ?? '') : '');
  return (
    <li
      className={mode === 'cards' ? styles.card : styles.row}
      data-testid="recap-row"
      data-id={c.id}
      data-selected={selected ? '' : undefined}
      onClick={() => (selecting ? onToggle() : onOpen())}
    >
      <button
        type="button"
        className={styles.select}
        aria-label={selected ? 'Deselect conversation' : 'Select conversation'}
        aria-pressed={selected}
        onClick={(e) => {
          e.stopPropagation();
          onToggle();
        }}
      >
        {selected ? <CheckSquare size={15} aria-hidden="true" /> : <Square size={15} aria-hidden="true" />}
      </button>
      <div className={styles.rowMain}>
        <div className={styles.rowTitle}>
          <span className={styles.title}>
            <Marked text={c.title} query={query} />
          </span>
          {score !== null && <InterviewBadge score={score} />}
        </div>
        {text && (
          <p className={styles.snippet} data-testid="recap-snippet">
            <Marked text={text} query={query} />
          </p>
        )}
      </div>
      <div className={styles.rowMeta}>
        <span>{c.messageCount} messages</span>
        <span>{dayjs(c.updatedAt).format('hh:mm A')}</span>
      </div>
    </li>
  );
}

export function RecapsPage() {
  const navigate = useNavigate();
  const history = useHistory();
  const { conversations, isLoading, search, setSearch, searchSnippets, refreshConversations } = history;
  const [range, setRange] = useState<DateRange>(ALL_TIME);
  const [mode, setMode] = useState<ListViewMode>(readListViewMode);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [confirming, setConfirming] = useState(false);
  const [scorecards, setScorecards] = useState<StoredScorecards>(readAllScorecards);
  const sentinel = useRef<HTMLDivElement>(null);

  useEffect(() => onSyncedKeys([STORAGE_KEYS.CONVERSATION_SCORECARDS], () => setScorecards(readAllScorecards())), []);

  const filtered = useMemo(() => filterConversations(conversations, search, searchSnippets, range), [conversations, search, searchSnippets, range]);

  // The page grows by 30 rows at a time, and starts again at 30 whenever the query, the range or
  // the number of conversations changes.
  const pagingKey = `${search}\n${range.from?.getTime() ?? ''}\n${range.to?.getTime() ?? ''}\n${conversations.length}`;
  const [paging, setPaging] = useState({ key: pagingKey, count: PAGE_SIZE });
  let count = paging.count;
  if (paging.key !== pagingKey) {
    count = PAGE_SIZE;
    setPaging({ key: pagingKey, count });
  }
  const visible = filtered.slice(0, count);
  const more = filtered.length > visible.length;

  useEffect(() => {
    const el = sentinel.current;
    if (!el || !more || typeof IntersectionObserver === 'undefined') return;
    const root = el.closest(`[${SCROLL_AREA_ATTRIBUTE}]`);
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setPaging((p) => ({ ...p, count: p.count + PAGE_SIZE }));
      },
      { root, rootMargin: `${SENTINEL_MARGIN_PX}px` },
    );
    observer.observe(el);
    return () => observer.disconnect();
  }, [more, count]);

  const toggle = (id: string) =>
    setSelected((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const deleteSelected = async () => {
    setConfirming(false);
    try {
      for (const id of selected) await deleteConversation(id);
    } catch (e) {
      console.error('Failed to delete conversations:', e);
    }
    setSelected(new Set());
    await refreshConversations();
    scheduleSync(DELETE_SYNC_DELAY_MS);
  };

  const setViewMode = (m: ListViewMode) => {
    setMode(m);
    writeListViewMode(m);
  };

  const interviewScore = (id: string): number | null => {
    const record = Object.prototype.hasOwnProperty.call(scorecards, id) ? scorecards[id] : undefined;
    const s = record?.scorecard;
    return s && s.kind === 'interview' && typeof s.overallScore === 'number' ? s.overallScore : null;
  };

  const query = search.trim();
  let body: React.ReactNode;
  if (conversations.length === 0) {
    body = <Empty loading={isLoading} title="No conversations found" description="Start a new conversation to get started" />;
  } else if (filtered.length === 0) {
    body = (
      <Empty
        title="No matching conversations"
        description={query === '' && (range.from || range.to) ? 'No conversations in this date range.' : 'Try a different search term or date range.'}
      />
    );
  } else {
    body = (
      <>
        {groupByDay(visible).map((g) => (
          <section key={g.key} className={styles.group} data-testid="recap-day">
            <h2 className={styles.dayHeading}>{g.label}</h2>
            <ul className={mode === 'cards' ? styles.cards : styles.rows}>
              {g.rows.map((c) => (
                <Row
                  key={c.id}
                  c={c}
                  mode={mode}
                  query={query}
                  snippet={searchSnippets.get(c.id)}
                  selected={selected.has(c.id)}
                  selecting={selected.size > 0}
                  score={interviewScore(c.id)}
                  onOpen={() => navigate(`${PATHS.chats}/view/${encodeURIComponent(c.id)}`)}
                  onToggle={() => toggle(c.id)}
                />
              ))}
            </ul>
          </section>
        ))}
        {more && (
          <div ref={sentinel} className={styles.sentinel} data-testid="recaps-sentinel">
            Loading more…
          </div>
        )}
      </>
    );
  }

  return (
    <PageLayout title="Recaps" description="Every conversation, reviewed: scores and feedback for interviews, key points for meetings">
      <div className={styles.controls}>
        <label className={styles.search}>
          <Search size={14} aria-hidden="true" />
          <input value={search} placeholder="Search conversations..." aria-label="Search conversations..." onChange={(e) => setSearch(e.target.value)} />
          {search !== '' && (
            <button type="button" aria-label="Clear search" title="Clear search" onClick={() => setSearch('')}>
              <X size={14} aria-hidden="true" />
            </button>
          )}
        </label>
        <DateRangePicker value={range} onChange={setRange} />
        <div className={styles.modes} role="group" aria-label="Layout">
          <button type="button" aria-label="List view" title="List view" aria-pressed={mode === 'list'} onClick={() => setViewMode('list')}>
            <List size={14} aria-hidden="true" />
          </button>
          <button type="button" aria-label="Card view" title="Card view" aria-pressed={mode === 'cards'} onClick={() => setViewMode('cards')}>
            <LayoutGrid size={14} aria-hidden="true" />
          </button>
        </div>
      </div>
      {selected.size > 0 && (
        <div className={styles.selectionBar} data-testid="selection-bar">
          <span>{selected.size} selected</span>
          <Button size="sm" onClick={() => setSelected(new Set(filtered.map((c) => c.id)))}>
            Select all
          </Button>
          <Button size="sm" variant="danger" onClick={() => setConfirming(true)}>
            Delete {selected.size}
          </Button>
          <Button size="sm" variant="ghost" onClick={() => setSelected(new Set())}>
            Clear
          </Button>
        </div>
      )}
      {body}
      <Dialog
        open={confirming}
        onOpenChange={setConfirming}
        title={deletePrompt(selected.size)}
        description="This permanently removes the selected conversations and their transcripts. This can't be undone."
        actions={
          <>
            <Button onClick={() => setConfirming(false)}>Cancel</Button>
            <Button variant="danger" onClick={() => void deleteSelected()}>
              Delete {selected.size}
            </Button>
          </>
        }
      />
    </PageLayout>
  );
}

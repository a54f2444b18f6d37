// Choosing what to practise: the user's own interviews and the built-in templates, searched,
// filtered and paged, with creation, editing and refinement.
import { Plus, Search } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { AlertBanner, Button, Dialog, toast, useWindowEvent } from '../../ui';
import { Pager, pageCount, pageSlice } from '../base/parts';
import styles from '../base/practice.module.css';
import { INTERVIEW_PAGE_SIZE } from '../bank/bankQueries';
import { deleteInterviewTemplate, listInterviewTemplates } from '../templates/templateStore';
import { INTERVIEW_CATEGORIES, customTemplateTime, getInterviewCategoryLabel, getInterviewVoiceLabel, type InterviewTemplate } from '../templates/templates';
import { CreateInterviewFlow } from './CreateInterviewFlow';
import { CURATION_DONE_EVENT, getActiveCurationCount, subscribeCuration } from './curation';
import { QuestionsAssistant } from './QuestionsAssistant';
import { TemplateCard } from './TemplateCard';
import { TemplateEditor } from './TemplateEditor';

export function matchesTemplateSearch(t: InterviewTemplate, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  const fields = [t.title, t.roleLevel, t.notes, getInterviewCategoryLabel(t.category), getInterviewVoiceLabel(t.voice), ...t.customQuestions, ...t.focusAreas];
  return fields.some((f) => f.toLowerCase().includes(q));
}

// The user's own, newest first by the time in their id; a freshly researched one leads.
export function orderPersonalized(templates: readonly InterviewTemplate[], freshId: string | null): InterviewTemplate[] {
  const sorted = [...templates].sort((a, b) => customTemplateTime(b.id) - customTemplateTime(a.id));
  const fresh = sorted.findIndex((t) => t.id === freshId);
  if (fresh > 0) sorted.unshift(...sorted.splice(fresh, 1));
  return sorted;
}

export function curationBanner(n: number): string {
  return n === 1
    ? 'Researching 1 interview in the background; we’ll add it here and notify you when ready.'
    : `Researching ${n} interviews in the background; we’ll add them here and notify you when ready.`;
}

type Editing = { kind: 'create' } | { kind: 'edit'; template: InterviewTemplate } | { kind: 'refine'; template: InterviewTemplate } | null;

export function SetupScreen({ onStart, revision = 0 }: { onStart: (template: InterviewTemplate) => void; revision?: number }) {
  const [tick, setTick] = useState(0);
  const refresh = () => setTick((t) => t + 1);
  // Re-read whenever the page learns of a change or this screen wrote one.
  const all = useMemo(() => listInterviewTemplates(), [revision, tick]); // eslint-disable-line react-hooks/exhaustive-deps
  const own = all.filter((t) => !t.builtIn);
  const builtIn = all.filter((t) => t.builtIn);
  const [tab, setTab] = useState<'personalized' | 'templates'>(own.length > 0 ? 'personalized' : 'templates');
  const [category, setCategory] = useState('all');
  const [query, setQuery] = useState('');
  const [page, setPage] = useState(1);
  const [editing, setEditing] = useState<Editing>(null);
  const [confirmDelete, setConfirmDelete] = useState<InterviewTemplate | null>(null);
  const [freshId, setFreshId] = useState<string | null>(null);
  const [researching, setResearching] = useState(getActiveCurationCount);

  useEffect(() => subscribeCuration(setResearching), []);
  useWindowEvent(CURATION_DONE_EVENT, (e) => {
    const detail = (e as CustomEvent<{ id?: string }>).detail;
    if (detail?.id) setFreshId(detail.id);
    refresh();
  });

  const shown = useMemo(() => {
    const base = tab === 'personalized' ? orderPersonalized(own, freshId) : builtIn.filter((t) => category === 'all' || t.category === category);
    return base.filter((t) => matchesTemplateSearch(t, query));
  }, [tab, own, builtIn, category, query, freshId]);
  const pages = pageCount(shown.length, INTERVIEW_PAGE_SIZE);
  const current = Math.min(page, pages);

  if (editing?.kind === 'create') {
    return (
      <CreateInterviewFlow
        onCancel={() => setEditing(null)}
        onSaved={() => {
          setEditing(null);
          setTab('personalized');
          refresh();
        }}
      />
    );
  }
  if (editing?.kind === 'edit') {
    return (
      <TemplateEditor
        initial={editing.template}
        onCancel={() => setEditing(null)}
        onSaved={() => {
          setEditing(null);
          setTab('personalized');
          refresh();
        }}
      />
    );
  }
  if (editing?.kind === 'refine') {
    return <QuestionsAssistant template={editing.template} onClose={() => setEditing(null)} onChanged={refresh} />;
  }

  const choose = (next: typeof tab) => {
    setTab(next);
    setPage(1);
  };
  const cards = pageSlice(shown, current, INTERVIEW_PAGE_SIZE);
  return (
    <div className={styles.stack}>
      {researching > 0 && <AlertBanner variant="loading" title={curationBanner(researching)} />}
      <div className={styles.spread}>
        <div className={styles.tabs} role="tablist" aria-label="Interviews">
          <button type="button" role="tab" className={styles.tab} aria-selected={tab === 'personalized'} onClick={() => choose('personalized')}>
            Personalized <span className={styles.badge}>{own.length}</span>
          </button>
          <button type="button" role="tab" className={styles.tab} aria-selected={tab === 'templates'} onClick={() => choose('templates')}>
            Interview templates
          </button>
        </div>
        <Button variant="primary" onClick={() => setEditing({ kind: 'create' })}>
          <Plus size={16} /> Create New
        </Button>
      </div>
      {tab === 'templates' && (
        <div className={styles.row} role="group" aria-label="Categories">
          {[{ id: 'all', label: 'All' }, ...INTERVIEW_CATEGORIES].map((c) => {
            const n = c.id === 'all' ? builtIn.length : builtIn.filter((t) => t.category === c.id).length;
            if (c.id !== 'all' && n === 0) return null;
            return (
              <button
                key={c.id}
                type="button"
                className={styles.chip}
                aria-pressed={category === c.id}
                onClick={() => {
                  setCategory(c.id);
                  setPage(1);
                }}
              >
                {c.label} · {n}
              </button>
            );
          })}
        </div>
      )}
      <label className={styles.row}>
        <Search size={16} aria-hidden />
        <input
          className={styles.input}
          style={{ flex: 1 }}
          type="search"
          placeholder={tab === 'personalized' ? 'Search personalized…' : 'Search templates…'}
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setPage(1);
          }}
        />
      </label>
      <div className={styles.grid}>
        {tab === 'personalized' && current === 1 && (
          <button type="button" className={`${styles.card} ${styles.createCard}`} onClick={() => setEditing({ kind: 'create' })}>
            <Plus size={24} aria-hidden />
            Create your own
          </button>
        )}
        {cards.map((t) => (
          <TemplateCard
            key={t.id}
            template={t}
            isNew={t.id === freshId}
            onStart={onStart}
            onChanged={refresh}
            onEditType={(template) => setEditing({ kind: 'edit', template })}
            onRefine={(template) => setEditing({ kind: 'refine', template })}
            onDelete={setConfirmDelete}
          />
        ))}
      </div>
      <Pager page={current} pages={pages} onPage={setPage} />
      <Dialog
        open={confirmDelete !== null}
        onOpenChange={(open) => !open && setConfirmDelete(null)}
        title={confirmDelete ? `Delete “${confirmDelete.title}”? This can't be undone.` : ''}
        actions={
          <>
            <Button onClick={() => setConfirmDelete(null)}>Cancel</Button>
            <Button
              variant="danger"
              onClick={() => {
                if (confirmDelete && deleteInterviewTemplate(confirmDelete.id)) toast('Interview deleted');
                setConfirmDelete(null);
                refresh();
              }}
            >
              Delete
            </Button>
          </>
        }
      />
    </div>
  );
}

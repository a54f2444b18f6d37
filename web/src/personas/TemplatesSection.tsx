import { Check, Eye, Loader, Plus, Search } from 'lucide-react';
import { useId, useMemo, useState } from 'react';
import type { Persona } from '../data';
import { Button } from '../ui';
import { pageOf, templateCountLabel } from './paging';
import { templateStatus } from './personaList';
import styles from './personas.module.css';
import { TemplateIcon } from './TemplateIcon';
import { TemplatePreviewDialog, type TemplateEdit } from './TemplatePreviewDialog';
import { ALL_CATEGORIES, filterTemplates, SAMPLE_SYSTEM_PROMPTS, TEMPLATE_CATEGORIES, type PersonaTemplate } from './templates';

export function TemplatesSection({
  personas,
  selectedId,
  onUse,
  onCreateOwn,
}: {
  personas: readonly Persona[];
  selectedId: number | null;
  onUse: (template: PersonaTemplate, edit: TemplateEdit | null) => Promise<void>;
  onCreateOwn: () => void;
}) {
  const [query, setQuery] = useState('');
  const [category, setCategory] = useState(ALL_CATEGORIES);
  const [page, setPage] = useState(1);
  const [preview, setPreview] = useState<PersonaTemplate | null>(null);
  const [adding, setAdding] = useState<string | null>(null);
  const searchId = useId();
  const categoryId = useId();

  const matching = useMemo(() => filterTemplates(SAMPLE_SYSTEM_PROMPTS, query, category), [query, category]);
  const shown = pageOf(matching, page);

  const use = async (template: PersonaTemplate, edit: TemplateEdit | null) => {
    setAdding(template.id);
    try {
      await onUse(template, edit);
      setPreview(null);
    } finally {
      setAdding(null);
    }
  };

  const pager = (compact: boolean) =>
    shown.pages > 1 && (
      <nav className={styles.pager} aria-label={compact ? 'Template pages' : 'Template page numbers'}>
        <Button size="sm" disabled={shown.page <= 1} onClick={() => setPage(shown.page - 1)}>
          {compact ? 'Prev' : 'Previous'}
        </Button>
        {compact ? (
          <span className={styles.muted}>
            Page {shown.page} / {shown.pages}
          </span>
        ) : (
          Array.from({ length: shown.pages }, (_, i) => i + 1).map((n) => (
            <Button key={n} size="sm" variant={n === shown.page ? 'primary' : 'default'} aria-current={n === shown.page ? 'page' : undefined} onClick={() => setPage(n)}>
              {n}
            </Button>
          ))
        )}
        <Button size="sm" disabled={shown.page >= shown.pages} onClick={() => setPage(shown.page + 1)}>
          Next
        </Button>
      </nav>
    );

  return (
    <section className={styles.section} aria-labelledby={`${searchId}-title`} data-testid="persona-templates">
      <div className={styles.sectionHead}>
        <div>
          <h2 id={`${searchId}-title`} className={styles.sectionTitle}>
            Persona templates
          </h2>
          <p className={styles.muted}>
            Ready-made personas for common roles and scenarios, layered on top of the core system prompt. Click one to preview and use it, or create your own. With no
            persona, the assistant just uses the system prompt.
          </p>
        </div>
      </div>
      <div className={styles.toolbar}>
        <div className={styles.search}>
          <Search size={14} aria-hidden />
          <label htmlFor={searchId} className={styles.srOnly}>
            Search templates
          </label>
          <input
            id={searchId}
            className={styles.searchInput}
            value={query}
            placeholder="Search templates..."
            onChange={(e) => {
              setQuery(e.target.value);
              setPage(1);
            }}
          />
        </div>
        <label htmlFor={categoryId} className={styles.srOnly}>
          Category
        </label>
        <select
          id={categoryId}
          className={styles.select}
          value={category}
          onChange={(e) => {
            setCategory(e.target.value);
            setPage(1);
          }}
        >
          <option value={ALL_CATEGORIES}>All categories</option>
          {TEMPLATE_CATEGORIES.map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </select>
      </div>
      <div className={styles.listHead}>
        <span className={styles.muted} data-testid="template-count">
          {templateCountLabel(shown)}
        </span>
        {pager(true)}
      </div>
      <ul className={styles.grid}>
        {shown.items.map((t) => {
          const status = templateStatus(t.title, personas, selectedId, adding === t.id);
          return (
            <li key={t.id}>
              <button type="button" className={styles.templateCard} data-template={t.id} onClick={() => setPreview(t)}>
                <span className={styles.templateHead}>
                  <TemplateIcon name={t.icon} />
                  <span className={styles.cardTitle}>{t.title}</span>
                </span>
                <span className={styles.badge}>{t.category}</span>
                <span className={styles.cardText}>{t.description}</span>
                <span className={styles.status} data-status={status}>
                  {status === 'in-use' ? (
                    <>
                      <Check size={14} aria-hidden /> In use
                    </>
                  ) : status === 'adding' ? (
                    <>
                      <Loader size={14} aria-hidden /> Adding…
                    </>
                  ) : (
                    <>
                      <Eye size={14} aria-hidden /> Preview &amp; use
                    </>
                  )}
                </span>
              </button>
            </li>
          );
        })}
        <li>
          <button type="button" className={`${styles.templateCard} ${styles.createOwn}`} onClick={onCreateOwn}>
            <span className={styles.templateHead}>
              <Plus size={18} aria-hidden />
              <span className={styles.cardTitle}>Create your own</span>
            </span>
            <span className={styles.cardText}>Start from a blank prompt or generate one with AI</span>
          </button>
        </li>
      </ul>
      {pager(false)}
      <TemplatePreviewDialog template={preview} onOpenChange={(open) => !open && setPreview(null)} onUse={use} />
    </section>
  );
}

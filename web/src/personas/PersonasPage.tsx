import { Plus, Search, UserRound, X } from 'lucide-react';
import { useId, useMemo, useState } from 'react';
import type { Persona } from '../data';
import { AlertBanner, Button, Empty, PageLayout } from '../ui';
import { CreateEditDialog } from './CreateEditDialog';
import { DeleteDialog } from './DeleteDialog';
import { pageOf } from './paging';
import { existingCopy, searchPersonas, templateUse } from './personaList';
import { PersonaCard } from './PersonaCard';
import styles from './personas.module.css';
import type { TemplateEdit } from './TemplatePreviewDialog';
import { TemplatesSection } from './TemplatesSection';
import type { PersonaTemplate } from './templates';
import { useSystemPrompts } from './useSystemPrompts';

type Editing = { persona: Persona | null } | null;

export function PersonasPage() {
  const personas = useSystemPrompts();
  const [query, setQuery] = useState('');
  const [page, setPage] = useState(1);
  const [editing, setEditing] = useState<Editing>(null);
  const [deleting, setDeleting] = useState<Persona | null>(null);
  const searchId = useId();

  const matching = useMemo(() => searchPersonas(personas.prompts, query), [personas.prompts, query]);
  const shown = pageOf(matching, page);

  const save = async (name: string, prompt: string) => {
    try {
      if (editing?.persona) {
        await personas.updatePrompt(editing.persona.id, { name, prompt });
      } else {
        const created = await personas.createPrompt(name, prompt);
        await personas.handleSelectPrompt(created.id);
      }
      setEditing(null);
    } catch (error) {
      console.error('Failed to save prompt:', error);
      throw error;
    }
  };

  const applyTemplate = async (template: PersonaTemplate, edit: TemplateEdit | null) => {
    const use = templateUse(template, edit);
    if (!use) return;
    try {
      const existing = existingCopy(personas.prompts, use);
      const persona = existing ?? (await personas.createPrompt(use.name, use.prompt));
      await personas.handleSelectPrompt(persona.id);
    } catch (error) {
      console.error('Failed to use sample prompt:', error);
    }
  };

  return (
    <PageLayout
      title="Personas"
      description="Specialize the assistant for your role or scenario (e.g. interview, studying, meetings). Personas layer on top of the core system prompt; they don't replace it."
      right={
        <Button variant="primary" onClick={() => setEditing({ persona: null })}>
          <Plus size={16} aria-hidden />
          Create New
        </Button>
      }
    >
      {personas.error && <AlertBanner variant="error" title={personas.error} onDismiss={personas.clearError} />}
      <div className={styles.toolbar}>
        <div className={styles.search}>
          <Search size={14} aria-hidden />
          <label htmlFor={searchId} className={styles.srOnly}>
            Search personas
          </label>
          <input
            id={searchId}
            className={styles.searchInput}
            value={query}
            placeholder="Search personas..."
            onChange={(e) => {
              setQuery(e.target.value);
              setPage(1);
            }}
          />
          {query && (
            <Button
              variant="ghost"
              size="icon"
              aria-label="Clear search"
              onClick={() => {
                setQuery('');
                setPage(1);
              }}
            >
              <X size={14} />
            </Button>
          )}
        </div>
        {shown.pages > 1 && (
          <nav className={styles.pager} aria-label="Persona pages">
            <Button size="sm" disabled={shown.page <= 1} onClick={() => setPage(shown.page - 1)}>
              Prev
            </Button>
            <span className={styles.muted}>
              Page {shown.page} / {shown.pages}
            </span>
            <Button size="sm" disabled={shown.page >= shown.pages} onClick={() => setPage(shown.page + 1)}>
              Next
            </Button>
          </nav>
        )}
      </div>
      {personas.isLoading && personas.prompts.length === 0 ? (
        <Empty loading />
      ) : personas.prompts.length === 0 ? (
        <Empty icon={<UserRound size={28} aria-hidden />} title="No personas yet" description="Create a persona or pick a template below to get started" />
      ) : (
        <ul className={styles.list} data-testid="persona-list">
          {shown.items.map((p) => (
            <PersonaCard
              key={p.id}
              persona={p}
              selected={p.id === personas.selectedPromptId}
              onSelect={() => void personas.handleSelectPrompt(p.id)}
              onEdit={() => setEditing({ persona: p })}
              onDelete={() => setDeleting(p)}
            />
          ))}
        </ul>
      )}
      <TemplatesSection personas={personas.prompts} selectedId={personas.selectedPromptId} onUse={applyTemplate} onCreateOwn={() => setEditing({ persona: null })} />
      <CreateEditDialog open={editing !== null} onOpenChange={(open) => !open && setEditing(null)} persona={editing?.persona ?? null} onSave={save} />
      <DeleteDialog persona={deleting} onOpenChange={(open) => !open && setDeleting(null)} onDelete={(p) => personas.deletePrompt(p.id)} />
    </PageLayout>
  );
}

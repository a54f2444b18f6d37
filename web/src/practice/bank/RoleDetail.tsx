// One role's questions across companies, filtered on the page by category, difficulty, company
// and text, with the same practised marks and selection as a company's list.
import { ArrowLeft } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { Button } from '../../ui';
import { Chips, capitalize } from '../base/parts';
import styles from '../base/practice.module.css';
import type { InterviewTemplate } from '../templates/templates';
import { listQuestionsByRole, type BankQuestion } from './bankQueries';
import { BankQuestionList } from './BankQuestionList';
import { bankTemplateId, buildBankPracticeTemplate, roleTemplateTitle } from './bankTemplates';
import { BANK_CATEGORIES, CATEGORY_LABELS } from './labels';
import { buildPracticedQuestionIndex } from './practised';

export function filterRoleQuestions(questions: readonly BankQuestion[], f: { category: string; difficulty: string; companyId: string; query: string }): BankQuestion[] {
  const q = f.query.trim().toLowerCase();
  return questions.filter(
    (x) =>
      (f.category === 'all' || x.category === f.category) &&
      (f.difficulty === 'all' || x.difficulty === f.difficulty) &&
      (f.companyId === 'all' || x.company_id === f.companyId) &&
      (!q || x.question.toLowerCase().includes(q)),
  );
}

export function RoleDetail({ role, onBack, onStart }: { role: string; onBack: () => void; onStart: (template: InterviewTemplate) => void }) {
  const [all, setAll] = useState<BankQuestion[] | null>(null);
  const [category, setCategory] = useState('all');
  const [difficulty, setDifficulty] = useState('all');
  const [companyId, setCompanyId] = useState('all');
  const [query, setQuery] = useState('');
  const practiced = useMemo(() => buildPracticedQuestionIndex(), []);
  useEffect(() => {
    let live = true;
    void listQuestionsByRole(role).then((q) => live && setAll(q));
    return () => {
      live = false;
    };
  }, [role]);
  const companies = useMemo(() => {
    const seen = new Map<string, string>();
    for (const q of all ?? []) if (!seen.has(q.company_id)) seen.set(q.company_id, q.company_name ?? q.company_id);
    return [...seen.entries()].sort((a, b) => a[1].localeCompare(b[1]));
  }, [all]);
  const shown = useMemo(() => filterRoleQuestions(all ?? [], { category, difficulty, companyId, query }), [all, category, difficulty, companyId, query]);
  const start = (questions: BankQuestion[]) => {
    const company = companyId === 'all' ? undefined : companies.find(([id]) => id === companyId)?.[1];
    const t = buildBankPracticeTemplate({
      id: bankTemplateId('role'),
      title: roleTemplateTitle(role, company, category),
      roleLevel: role,
      questions,
      notes: `Practice for the ${role} role from the question bank.`,
    });
    if (t) onStart(t);
  };
  const key = JSON.stringify([category, difficulty, companyId, query]);
  return (
    <section className={styles.stack} aria-label={role}>
      <div className={styles.row}>
        <Button variant="ghost" size="icon" aria-label="Back" onClick={onBack}>
          <ArrowLeft size={18} />
        </Button>
        <h2 style={{ margin: 0 }}>{role}</h2>
      </div>
      <Chips
        label="Category"
        value={category}
        onChange={setCategory}
        options={[{ value: 'all', label: 'All' }, ...BANK_CATEGORIES.map((c) => ({ value: c, label: CATEGORY_LABELS[c] }))]}
      />
      <Chips
        label="Difficulty"
        value={difficulty}
        onChange={setDifficulty}
        options={['all', 'easy', 'medium', 'hard'].map((d) => ({ value: d, label: d === 'all' ? 'All' : capitalize(d) }))}
      />
      <select className={styles.select} aria-label="Company" value={companyId} onChange={(e) => setCompanyId(e.target.value)}>
        <option value="all">All companies</option>
        {companies.map(([id, name]) => (
          <option key={id} value={id}>
            {name}
          </option>
        ))}
      </select>
      <input
        className={styles.input}
        type="search"
        placeholder="Search questions…"
        aria-label="Search questions"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      <BankQuestionList key={key} questions={shown} loading={all === null} practiced={practiced} searchQuery={query} showCompany onPractice={start} />
    </section>
  );
}

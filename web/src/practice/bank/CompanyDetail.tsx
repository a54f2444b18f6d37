// One company's questions: filtered by category, difficulty, role and text, with what was
// practised marked and sessions of up to 10 of them.
import { ArrowLeft } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { Button } from '../../ui';
import { Chips, capitalize } from '../base/parts';
import styles from '../base/practice.module.css';
import type { InterviewTemplate } from '../templates/templates';
import { listBankQuestions, listCompanyRoles, type BankCompany, type BankQuestion } from './bankQueries';
import { BankQuestionList } from './BankQuestionList';
import { BANK_ROLE_LEVEL, bankTemplateId, buildBankPracticeTemplate, companyTemplateTitle } from './bankTemplates';
import { CATEGORY_LABELS, type BankCategory } from './labels';
import { buildPracticedQuestionIndex } from './practised';

export const COMPANY_SEARCH_DEBOUNCE_MS = 200;
const DETAIL_CATEGORIES: BankCategory[] = ['technical', 'behavioral', 'coding', 'system_design'];

export function CompanyDetail({ company, onBack, onStart }: { company: BankCompany; onBack: () => void; onStart: (template: InterviewTemplate) => void }) {
  const [category, setCategory] = useState('all');
  const [difficulty, setDifficulty] = useState('all');
  const [role, setRole] = useState('all');
  const [text, setText] = useState('');
  const [query, setQuery] = useState('');
  const [roles, setRoles] = useState<string[]>([]);
  const [result, setResult] = useState<{ key: string; questions: BankQuestion[] } | null>(null);
  const practiced = useMemo(() => buildPracticedQuestionIndex(), []);

  useEffect(() => {
    const t = setTimeout(() => setQuery(text.trim()), COMPANY_SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(t);
  }, [text]);
  useEffect(() => {
    let live = true;
    void listCompanyRoles(company.id).then((r) => live && setRoles(r));
    return () => {
      live = false;
    };
  }, [company.id]);
  const key = JSON.stringify([category, difficulty, role, query]);
  useEffect(() => {
    let live = true;
    void listBankQuestions(company.id, { category, difficulty, role, query }).then((questions) => live && setResult({ key, questions }));
    return () => {
      live = false;
    };
  }, [company.id, category, difficulty, role, query, key]);

  const start = (questions: BankQuestion[]) => {
    const t = buildBankPracticeTemplate({
      id: bankTemplateId('company', company.slug),
      title: companyTemplateTitle(company.name, category),
      roleLevel: BANK_ROLE_LEVEL,
      questions,
      notes: `Practice from the ${company.name} question bank.`,
    });
    if (t) onStart(t);
  };

  return (
    <section className={styles.stack} aria-label={company.name}>
      <div className={styles.row}>
        <Button variant="ghost" size="icon" aria-label="Back" onClick={onBack}>
          <ArrowLeft size={18} />
        </Button>
        <h2 style={{ margin: 0 }}>{company.name}</h2>
      </div>
      <Chips
        label="Category"
        value={category}
        onChange={setCategory}
        options={[{ value: 'all', label: 'All' }, ...DETAIL_CATEGORIES.map((c) => ({ value: c, label: CATEGORY_LABELS[c] }))]}
      />
      <Chips
        label="Difficulty"
        value={difficulty}
        onChange={setDifficulty}
        options={['all', 'easy', 'medium', 'hard'].map((d) => ({ value: d, label: d === 'all' ? 'All' : capitalize(d) }))}
      />
      <Chips
        label="Role"
        value={role}
        onChange={setRole}
        options={[{ value: 'all', label: 'All roles' }, { value: 'general', label: 'General' }, ...roles.map((r) => ({ value: r, label: r }))]}
      />
      <input
        className={styles.input}
        type="search"
        placeholder="Search questions…"
        aria-label="Search questions"
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      {/* A new filter is a new list: its selection starts empty. */}
      <BankQuestionList key={key} questions={result?.questions ?? []} loading={result?.key !== key} practiced={practiced} searchQuery={query} onPractice={start} />
    </section>
  );
}

// The state of the bank by company: the companies with their counts and the filters' choices,
// the search (debounced, a page at a time), the companies picked for mixed practice, the one
// opened, and the practice templates built from a search or from the picked companies.
import { useEffect, useMemo, useState } from 'react';
import type { InterviewTemplate } from '../templates/templates';
import {
  BROWSE_PAGE_SIZE,
  MAX_BANK_PRACTICE,
  getQuestionCounts,
  listBankCompanies,
  listBankQuestions,
  listQuestionFacets,
  queryQuestions,
  type BankCompany,
  type BankQuestion,
  type QuestionCounts,
  type QuestionFilter,
} from './bankQueries';
import { BANK_ROLE_LEVEL, bankTemplateId, buildBankPracticeTemplate, buildMixedTemplate } from './bankTemplates';
import { buildPracticedQuestionIndex } from './practised';
import { hasFilters } from './QuestionFilterBar';

export const SEARCH_DEBOUNCE_MS = 250;
export const MIN_SEARCH = 2;

function useDebounced<T>(value: T, ms: number): T {
  const [debounced, setDebounced] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setDebounced(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return debounced;
}

export function useCompanyBank(onStart: (template: InterviewTemplate) => void) {
  const [companies, setCompanies] = useState<BankCompany[] | null>(null);
  const [counts, setCounts] = useState<Record<string, QuestionCounts>>({});
  const [facets, setFacets] = useState<{ roles: string[]; stages: string[] }>({ roles: [], stages: [] });
  const [industry, setIndustry] = useState('all');
  const [text, setText] = useState('');
  const [filter, setFilter] = useState<QuestionFilter>({});
  const [page, setPage] = useState(1);
  const [picked, setPicked] = useState<string[]>([]);
  const [open, setOpen] = useState<BankCompany | null>(null);
  const [found, setFound] = useState<{ rows: BankQuestion[]; total: number } | null>(null);
  const [mixing, setMixing] = useState(false);
  const practiced = useMemo(() => buildPracticedQuestionIndex(), []);

  useEffect(() => {
    let live = true;
    void Promise.all([listBankCompanies(), getQuestionCounts(), listQuestionFacets()]).then(([c, n, f]) => {
      if (!live) return;
      setCompanies(c);
      setCounts(n);
      setFacets(f);
    });
    return () => {
      live = false;
    };
  }, []);

  const query = text.trim();
  // The search text counts from its second character.
  const searchText = query.length >= MIN_SEARCH ? query : undefined;
  const searching = searchText !== undefined || hasFilters(filter);
  const wanted = useDebounced(searching ? JSON.stringify({ ...filter, query: searchText, page }) : '', SEARCH_DEBOUNCE_MS);
  useEffect(() => {
    if (!wanted) return;
    let live = true;
    const { page: p, ...f } = JSON.parse(wanted) as QuestionFilter & { page: number };
    void queryQuestions(f, { limit: BROWSE_PAGE_SIZE, offset: (p - 1) * BROWSE_PAGE_SIZE }).then((r) => live && setFound(r));
    return () => {
      live = false;
    };
  }, [wanted]);

  const practiceFiltered = async () => {
    const { rows } = await queryQuestions({ ...filter, query: searchText }, { limit: MAX_BANK_PRACTICE, offset: 0 });
    const t = buildBankPracticeTemplate({
      id: bankTemplateId('filtered'),
      title: 'Filtered practice',
      roleLevel: BANK_ROLE_LEVEL,
      questions: rows,
      notes: 'Practice from your filtered question set.',
    });
    if (t) onStart(t);
  };

  const practiceMixed = async () => {
    const chosen = picked.map((id) => companies?.find((c) => c.id === id)).filter((c): c is BankCompany => c !== undefined);
    setMixing(true);
    try {
      const lists = await Promise.all(chosen.map((c) => listBankQuestions(c.id)));
      const t = buildMixedTemplate(chosen, lists);
      if (t) onStart(t);
    } finally {
      setMixing(false);
    }
  };

  // A new search, filter or industry starts at the first page.
  const changeText = (next: string) => {
    setText(next);
    setPage(1);
  };
  const changeFilter = (next: QuestionFilter) => {
    setFilter(next);
    setPage(1);
  };
  const chooseIndustry = (id: string) => {
    setIndustry(id);
    setPage(1);
  };
  const togglePick = (id: string) => setPicked(picked.includes(id) ? picked.filter((x) => x !== id) : [...picked, id]);
  const clearPicks = () => setPicked([]);

  return {
    companies,
    counts,
    facets,
    industry,
    text,
    query,
    filter,
    page,
    setPage,
    picked,
    open,
    setOpen,
    found,
    mixing,
    practiced,
    searching,
    practiceFiltered,
    practiceMixed,
    changeText,
    changeFilter,
    chooseIndustry,
    togglePick,
    clearPicks,
  };
}

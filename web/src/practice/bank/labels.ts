// The question bank's categories, industries and seniority filter, with their labels.

export type BankCategory = 'technical' | 'behavioral' | 'coding' | 'system_design' | 'product';

export const CATEGORY_LABELS: Readonly<Record<BankCategory, string>> = {
  technical: 'Technical',
  behavioral: 'Behavioral',
  coding: 'Coding',
  system_design: 'System design',
  product: 'Product & case',
};

export const BANK_CATEGORIES = Object.keys(CATEGORY_LABELS) as BankCategory[];

export function categoryLabel(id: string): string {
  return Object.hasOwn(CATEGORY_LABELS, id) ? CATEGORY_LABELS[id as BankCategory] : id;
}

export const INDUSTRY_LABELS: Readonly<Record<string, string>> = {
  big_tech: 'Tech',
  consumer: 'Consumer',
  ai: 'AI',
  fintech: 'Fintech',
  data_infra: 'Data & Infra',
  saas: 'SaaS',
  high_growth: 'High Growth',
  consulting: 'Consulting',
  finance: 'Finance & Banking',
  other: 'Other',
};

export const INDUSTRY_ORDER = ['big_tech', 'ai', 'fintech', 'consumer', 'data_infra', 'saas', 'high_growth', 'other'];

export function industryLabel(id: string | null | undefined): string {
  const key = id ?? 'other';
  if (Object.hasOwn(INDUSTRY_LABELS, key)) return INDUSTRY_LABELS[key]!;
  return key
    .split('_')
    .filter((w) => w !== '')
    .map((w) => w[0]!.toUpperCase() + w.slice(1))
    .join(' ');
}

// The industries present, in display order: the known order first, then the others as met.
export function orderIndustries(present: readonly string[]): string[] {
  const unique = [...new Set(present)];
  const known = INDUSTRY_ORDER.filter((id) => unique.includes(id));
  return [...known, ...unique.filter((id) => !INDUSTRY_ORDER.includes(id))];
}

export type Seniority = 'intern' | 'new_grad' | 'junior' | 'senior' | 'staff' | 'manager';

export const SENIORITY: ReadonlyArray<{ value: Seniority; label: string }> = [
  { value: 'intern', label: 'Intern' },
  { value: 'new_grad', label: 'New Grad' },
  { value: 'junior', label: 'Junior' },
  { value: 'senior', label: 'Senior' },
  { value: 'staff', label: 'Staff / Principal' },
  { value: 'manager', label: 'Manager+' },
];

export const SENIORITY_PATTERNS: Readonly<Record<Seniority, readonly string[]>> = {
  intern: ['intern'],
  new_grad: ['new grad', 'graduate', 'entry'],
  junior: ['junior'],
  senior: ['senior', 'sr.'],
  staff: ['staff', 'principal', 'lead'],
  manager: ['manager', 'director', 'head of', 'vp'],
};

// A fragment as a whole-word pattern that the hosted regular-expression filter and this page's
// own matching read alike: no letter or digit may touch it on either side (so "intern" is not
// found in "International", nor "entry" in "Sentry").
export function seniorityRegex(fragment: string): string {
  const body = fragment.toLowerCase().replace(/[.]/g, '[.]');
  const tail = /[a-z0-9]$/.test(fragment.toLowerCase()) ? '([^a-z0-9]|$)' : '';
  return `(^|[^a-z0-9])${body}${tail}`;
}

export function matchesSeniority(roleLevel: string | null | undefined, seniority: Seniority): boolean {
  if (!roleLevel) return false;
  return SENIORITY_PATTERNS[seniority].some((f) => new RegExp(seniorityRegex(f), 'i').test(roleLevel));
}

// The hosted tables and views the pages read under /rest/v1, with their column types, who may
// read which rows, and the relations a select can embed. Nothing outside this list is reachable:
// column and table names in a request are checked against it before any SQL is formed.

// A member of one of the name maps below, or undefined: a request's name is looked up among the
// map's own members only (never `constructor`, `__proto__` or `toString` of every object).
export function own(map, name) {
  return map && typeof name === 'string' && Object.hasOwn(map, name) ? map[name] : undefined;
}

// Column types: 'text', 'int', 'float', 'bool', 'json', 'text[]', 'timestamptz'.
export const RESOURCES = {
  app_prompts: {
    table: 'app_prompts',
    columns: { key: 'text', content: 'text', updated_at: 'timestamptz' },
    key: 'key',
    read: 'public',
  },
  profiles: {
    table: 'profiles',
    columns: {
      id: 'text',
      email: 'text',
      onboarding_completed_at: 'timestamptz',
      last_login_at: 'timestamptz',
      login_count: 'int',
      created_at: 'timestamptz',
      updated_at: 'timestamptz',
    },
    key: 'id',
    // Each user sees only their own row.
    read: 'own',
    owner: 'id',
  },
  companies: {
    table: 'companies',
    columns: { id: 'text', slug: 'text', name: 'text', category: 'text', created_at: 'timestamptz' },
    key: 'id',
    read: 'public',
    relations: {
      interview_questions: { resource: 'interview_questions', local: 'id', foreign: 'company_id', one: false },
    },
  },
  interview_questions: {
    table: 'interview_questions',
    columns: {
      id: 'text',
      company_id: 'text',
      category: 'text',
      difficulty: 'text',
      role_level: 'text',
      question: 'text',
      model_answer: 'text',
      tags: 'text[]',
      source_url: 'text',
      reported_at: 'timestamptz',
      stage: 'text',
      created_at: 'timestamptz',
    },
    key: 'id',
    read: 'public',
    relations: {
      companies: { resource: 'companies', local: 'company_id', foreign: 'id', one: true },
    },
  },
  curriculum_published: {
    table: 'curriculum_published',
    columns: {
      id: 'text',
      kind: 'text',
      source_path: 'text',
      published_markdown: 'text',
      published_hash: 'text',
      published_at: 'timestamptz',
    },
    read: 'public',
  },
  curriculum_published_version: {
    table: 'curriculum_published_version',
    columns: { pages: 'int', latest: 'timestamptz', digest: 'text' },
    read: 'public',
  },
};

// Tables that the test mode's fixture rows may fill, with their columns and types. The views
// above are filled through `curriculum_pages`; reference chunks are read by a procedure only.
export const FIXTURE_TABLES = {
  app_prompts: RESOURCES.app_prompts.columns,
  profiles: RESOURCES.profiles.columns,
  companies: RESOURCES.companies.columns,
  interview_questions: RESOURCES.interview_questions.columns,
  curriculum_pages: {
    id: 'text',
    kind: 'text',
    source_path: 'text',
    published_markdown: 'text',
    published_hash: 'text',
    published_at: 'timestamptz',
  },
  interview_reference_chunks: {
    id: 'text',
    category: 'text',
    title: 'text',
    url: 'text',
    heading: 'text',
    content: 'text',
    embedding: 'json',
  },
};

// A JSON value into what SQLite stores for the column type.
export function toStored(type, value) {
  if (value === undefined || value === null) return null;
  switch (type) {
    case 'bool':
      return value ? 1 : 0;
    case 'int':
    case 'float':
      return typeof value === 'number' ? value : Number(value);
    case 'json':
    case 'text[]':
      return JSON.stringify(value);
    default:
      return typeof value === 'string' ? value : typeof value === 'object' ? JSON.stringify(value) : String(value);
  }
}

// A stored value back into JSON for the column type.
export function fromStored(type, value) {
  if (value === null || value === undefined) return null;
  switch (type) {
    case 'bool':
      return value === 1 || value === true;
    case 'json':
    case 'text[]':
      try {
        return JSON.parse(value);
      } catch {
        return null;
      }
    default:
      return value;
  }
}

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { quiet, startServer } from './helpers.mjs';

let s;
let unquiet;

const COMPANIES = [
  { id: 'c1', slug: 'acme', name: 'Acme', category: 'big_tech' },
  { id: 'c2', slug: 'beta', name: 'Beta Labs', category: 'ai' },
  { id: 'c3', slug: 'gamma', name: 'Gamma', category: 'fintech' },
];
const QUESTIONS = [
  {
    id: 'q1',
    company_id: 'c1',
    category: 'coding',
    difficulty: 'easy',
    role_level: 'Senior Software Engineer',
    question: 'Reverse a linked list',
    model_answer: 'Use three pointers.',
    tags: ['lists'],
    reported_at: '2024-03-01T00:00:00+00:00',
    stage: 'Onsite',
  },
  {
    id: 'q2',
    company_id: 'c1',
    category: 'system_design',
    difficulty: 'hard',
    role_level: null,
    question: 'Design a URL shortener',
    model_answer: null,
    tags: ['design', 'scale'],
    reported_at: null,
    stage: null,
  },
  {
    id: 'q3',
    company_id: 'c2',
    category: 'behavioral',
    difficulty: 'medium',
    role_level: 'Staff Engineer',
    question: 'Tell me about a conflict (with a peer)',
    model_answer: 'STAR.',
    tags: [],
    reported_at: '2024-05-01T00:00:00+00:00',
    stage: 'Phone screen',
  },
  {
    id: 'q4',
    company_id: 'c2',
    category: 'coding',
    difficulty: 'medium',
    role_level: 'New Grad',
    question: 'Two sum, 100% of cases',
    model_answer: null,
    tags: ['arrays'],
    reported_at: '2024-01-01T00:00:00+00:00',
    stage: 'Onsite',
  },
  {
    id: 'q5',
    company_id: 'zz',
    category: 'coding',
    difficulty: 'hard',
    role_level: 'sr. engineer',
    question: 'Orphan question',
    model_answer: 'x',
    tags: null,
    reported_at: '2023-01-01T00:00:00+00:00',
    stage: null,
  },
];

before(async () => {
  unquiet = quiet();
  s = await startServer();
  await s.control('POST', '/rows', { table: 'companies', rows: COMPANIES });
  await s.control('POST', '/rows', { table: 'interview_questions', rows: QUESTIONS });
});
after(async () => {
  await s.close();
  unquiet();
});

const ids = (rows) => rows.map((r) => r.id);

describe('table reads over HTTP', () => {
  test('filters, logic groups and orders give the rows a database would', async () => {
    const cases = [
      ['company_id=eq.c1&order=id', ['q1', 'q2']],
      ['role_level=is.null', ['q2']],
      ['role_level=not.is.null&order=id', ['q1', 'q3', 'q4', 'q5']],
      ['id=in.(q3,q1,"q9")&order=id', ['q1', 'q3']],
      ['id=in.()', []],
      ['question=ilike.*LINKED*', ['q1']],
      ['question=like.*Linked*', []],
      ['question=like.*linked*', ['q1']],
      ['question=ilike.*100\\%*', ['q4']],
      ['difficulty=neq.medium&category=eq.coding&order=id', ['q1', 'q5']],
      ['or=(role_level.ilike.*senior*,role_level.ilike.*sr.*)&order=id', ['q1', 'q5']],
      ['or=(difficulty.eq.easy,and(category.eq.behavioral,stage.eq.Phone screen))&order=id', ['q1', 'q3']],
      ['not.or=(category.eq.coding,category.eq.behavioral)', ['q2']],
      ['question=ilike.*conflict (with*', ['q3']],
      // Quoted values in a logic group keep their commas, parentheses and dots.
      ['or=(question.ilike."*sum, 100*",question.ilike."*(with a*")&order=id', ['q3', 'q4']],
      ['or=(question.ilike."*100\\%*",role_level.eq."sr. engineer")&order=id', ['q4', 'q5']],
      // Regular expressions: whole words, case-insensitive or not.
      ['role_level=imatch.(^|[^a-z0-9])sr[.]&order=id', ['q5']],
      ['role_level=match.(^|[^a-z0-9])engineer([^a-z0-9]|$)&order=id', ['q5']],
      ['role_level=imatch.(^|[^a-z0-9])engineer([^a-z0-9]|$)&order=id', ['q1', 'q3', 'q5']],
      ['or=(role_level.imatch."(^|[^a-z0-9])grad([^a-z0-9]|$)",role_level.imatch."(^|[^a-z0-9])staff([^a-z0-9]|$)")&order=id', ['q3', 'q4']],
      ['tags=cs.{design}', ['q2']],
      ['order=reported_at.desc.nullslast', ['q3', 'q1', 'q4', 'q5', 'q2']],
      ['order=reported_at.desc', ['q2', 'q3', 'q1', 'q4', 'q5']],
      ['order=reported_at.asc.nullsfirst', ['q2', 'q5', 'q4', 'q1', 'q3']],
      ['order=category,id.desc', ['q3', 'q5', 'q4', 'q1', 'q2']],
      ['order=id&limit=2&offset=1', ['q2', 'q3']],
      ['order=id&offset=4', ['q5']],
    ];
    for (const [query, want] of cases) {
      const r = await s.req('GET', `/rest/v1/interview_questions?select=id&${query}`);
      assert.equal(r.status, 200, query);
      assert.deepEqual(ids(await r.json()), want, query);
    }
  });

  test('values stay values: quotes and SQL in a filter match nothing and break nothing', async () => {
    for (const v of ["x' OR '1'='1", 'x"; DROP TABLE companies; --', '%']) {
      const r = await s.req('GET', `/rest/v1/companies?name=eq.${encodeURIComponent(v)}`);
      assert.equal(r.status, 200);
      assert.deepEqual(await r.json(), []);
    }
    const all = await (await s.req('GET', '/rest/v1/companies?select=id')).json();
    assert.equal(all.length, 3);
  });

  test("unknown names and malformed requests get the interface's errors", async () => {
    const cases = [
      ['/rest/v1/nope', 404, 'PGRST205'],
      ['/rest/v1/companies?select=id,secret', 400, '42703'],
      ['/rest/v1/companies?name=imatch.(unclosed', 400, '2201B'],
      ['/rest/v1/companies?"name; --"=eq.x', 400, '42703'],
      ['/rest/v1/companies?order=evil', 400, '42703'],
      ['/rest/v1/companies?name=fts.x', 400, 'PGRST100'],
      ['/rest/v1/companies?name=eq', 400, 'PGRST100'],
      ['/rest/v1/companies?limit=-1', 400, 'PGRST100'],
      ['/rest/v1/companies?select=*,interview_questions(nope)', 400, '42703'],
      ['/rest/v1/companies?select=*,profiles(*)', 400, 'PGRST200'],
      ['/rest/v1/one_time_codes', 404, 'PGRST205'],
    ];
    for (const [path, status, code] of cases) {
      const r = await s.req('GET', path);
      assert.equal(r.status, status, path);
      assert.equal((await r.json()).code, code, path);
    }
  });

  test('exact counts, single objects and count-only requests', async () => {
    const r = await s.req('GET', '/rest/v1/interview_questions?select=id&category=eq.coding&order=id&limit=2', {
      headers: { prefer: 'count=exact' },
    });
    assert.equal(r.headers.get('content-range'), '0-1/3');
    const none = await s.req('GET', '/rest/v1/interview_questions?category=eq.none', { headers: { prefer: 'count=exact' } });
    assert.equal(none.headers.get('content-range'), '*/0');

    const one = await s.req('GET', '/rest/v1/companies?slug=eq.beta', { headers: { accept: 'application/vnd.pgrst.object+json' } });
    assert.equal(one.status, 200);
    assert.deepEqual(await one.json(), { id: 'c2', slug: 'beta', name: 'Beta Labs', category: 'ai', created_at: null });
    const many = await s.req('GET', '/rest/v1/companies', { headers: { accept: 'application/vnd.pgrst.object+json' } });
    assert.equal(many.status, 406);
    assert.equal((await many.json()).code, 'PGRST116');

    const head = await s.req('HEAD', '/rest/v1/companies', { headers: { prefer: 'count=exact' } });
    assert.equal(head.status, 200);
    assert.equal(head.headers.get('content-range'), '0-2/3');
  });

  test('embedded relations: the company of a question, the questions of a company', async () => {
    const r = await s.req('GET', '/rest/v1/interview_questions?select=id,tags,companies(name)&order=id');
    const rows = await r.json();
    assert.deepEqual(rows[0], { id: 'q1', tags: ['lists'], companies: { name: 'Acme' } });
    assert.deepEqual(rows[4], { id: 'q5', tags: null, companies: null });

    const inner = await s.req('GET', '/rest/v1/interview_questions?select=id,co:companies!inner(name)&companies.name=eq.Beta Labs&order=id', {
      headers: { prefer: 'count=exact' },
    });
    assert.equal(inner.status, 400, 'an embedded filter names the embedding by its alias');
    const byAlias = await s.req('GET', '/rest/v1/interview_questions?select=id,co:companies!inner(name)&co.name=eq.Beta Labs&order=id', {
      headers: { prefer: 'count=exact' },
    });
    assert.deepEqual(await byAlias.json(), [
      { id: 'q3', co: { name: 'Beta Labs' } },
      { id: 'q4', co: { name: 'Beta Labs' } },
    ]);
    assert.equal(byAlias.headers.get('content-range'), '0-1/2');

    const counts = await (await s.req('GET', '/rest/v1/companies?select=slug,interview_questions(count)&order=slug')).json();
    assert.deepEqual(counts, [
      { slug: 'acme', interview_questions: [{ count: 2 }] },
      { slug: 'beta', interview_questions: [{ count: 2 }] },
      { slug: 'gamma', interview_questions: [{ count: 0 }] },
    ]);
  });

  test('tables are read-only for the pages', async () => {
    const session = await s.session('writer@x.io');
    const anon = await s.req('POST', '/rest/v1/companies', { json: { id: 'c9' } });
    assert.equal(anon.status, 401);
    const user = await s.req('DELETE', '/rest/v1/companies?id=eq.c1', { headers: { authorization: `Bearer ${session.access_token}` } });
    assert.equal(user.status, 403);
    assert.equal((await (await s.req('GET', '/rest/v1/companies?select=id')).json()).length, 3);
  });
});

describe('through the client library', () => {
  test('the question bank queries the pages make', async () => {
    const db = s.client();
    const companies = await db.from('companies').select('id, slug, name, category').order('name');
    assert.deepEqual(
      companies.data.map((c) => c.slug),
      ['acme', 'beta', 'gamma'],
    );

    const filtered = await db
      .from('interview_questions')
      .select('*, companies(name)', { count: 'exact' })
      .in('category', ['coding', 'behavioral'])
      .not('model_answer', 'is', null)
      .or('role_level.ilike.*staff*,role_level.ilike.*senior*')
      .ilike('question', '%a%')
      .order('reported_at', { ascending: false, nullsFirst: false })
      .range(0, 19);
    assert.equal(filtered.error, null);
    assert.deepEqual(
      filtered.data.map((q) => [q.id, q.companies.name]),
      [
        ['q3', 'Beta Labs'],
        ['q1', 'Acme'],
      ],
    );
    assert.equal(filtered.count, 2);

    const general = await db.from('interview_questions').select('id').eq('company_id', 'c1').is('role_level', null);
    assert.deepEqual(general.data, [{ id: 'q2' }]);

    const single = await db.from('companies').select('name').eq('slug', 'acme').single();
    assert.deepEqual(single.data, { name: 'Acme' });
    const renamed = await db.from('interview_questions').select('qid:id, tags::text, level:role_level').eq('id', 'q1').single();
    assert.deepEqual(renamed.data, { qid: 'q1', tags: '["lists"]', level: 'Senior Software Engineer' });
    const missing = await db.from('companies').select('name').eq('slug', 'none').maybeSingle();
    assert.equal(missing.error, null);
    assert.equal(missing.data, null);
  });

  test('profiles: each user sees only their own row; procedures write it', async () => {
    const a = s.client();
    const b = s.client();
    const sa = await s.session('pa@x.io');
    const sb = await s.session('pb@x.io');
    await a.auth.setSession(sa);
    await b.auth.setSession(sb);

    assert.equal((await a.rpc('record_login')).error, null);
    assert.equal((await a.rpc('record_login')).error, null);
    assert.equal((await b.rpc('set_my_onboarding', { p_complete: true })).error, null);

    const mine = await a.from('profiles').select('id, login_count, onboarding_completed_at').maybeSingle();
    assert.deepEqual(mine.data, { id: sa.user.id, login_count: 2, onboarding_completed_at: null });
    const theirs = await b.from('profiles').select('id, onboarding_completed_at');
    assert.equal(theirs.data.length, 1);
    assert.equal(theirs.data[0].id, sb.user.id);
    const done = theirs.data[0].onboarding_completed_at;
    assert.ok(done);

    // Completing again keeps the first time; false clears it.
    await b.rpc('set_my_onboarding', { p_complete: true });
    assert.equal((await b.from('profiles').select('onboarding_completed_at').single()).data.onboarding_completed_at, done);
    await b.rpc('set_my_onboarding', { p_complete: false });
    assert.equal((await b.from('profiles').select('onboarding_completed_at').single()).data.onboarding_completed_at, null);

    // Signed out: nothing visible, procedures refused.
    const anon = s.client();
    assert.deepEqual((await anon.from('profiles').select('*')).data, []);
    assert.equal((await anon.rpc('record_login')).status, 401);
    const bad = await a.rpc('set_my_onboarding', { p_complete: 'maybe' });
    assert.equal(bad.status, 400);
    const unknown = await a.rpc('set_my_onboarding', { complete: true });
    assert.equal(unknown.error.code, 'PGRST202');
  });

  test('an expired token gets "JWT expired" from the table interface', async () => {
    const session = await s.session('jwt@x.io');
    await s.control('POST', '/expire-tokens', { email: 'jwt@x.io' });
    const r = await s.req('GET', '/rest/v1/profiles', { headers: { authorization: `Bearer ${session.access_token}` } });
    assert.equal(r.status, 401);
    assert.deepEqual(await r.json(), { code: 'PGRST303', details: null, hint: null, message: 'JWT expired' });
  });

  test('reference chunks by similarity, within a category', async () => {
    await s.control('POST', '/rows', {
      table: 'interview_reference_chunks',
      rows: [
        { id: 'r1', category: 'system_design', title: 'Caching', url: 'https://a', heading: 'Eviction', content: 'LRU', embedding: [1, 0, 0] },
        { id: 'r2', category: 'system_design', title: 'Queues', url: 'https://b', heading: null, content: 'Backpressure', embedding: [0.6, 0.8, 0] },
        { id: 'r3', category: 'coding', title: 'Heaps', url: 'https://c', heading: null, content: 'k-th', embedding: [1, 0, 0] },
        { id: 'r4', category: 'system_design', title: 'Other model', url: 'https://d', heading: null, content: '', embedding: [1, 0] },
      ],
    });
    const db = s.client();
    const { data, error } = await db.rpc('match_interview_reference_chunks', {
      query_embedding: [1, 0, 0],
      match_category: 'system_design',
      match_count: 5,
    });
    assert.equal(error, null);
    assert.deepEqual(
      data.map((r) => [r.title, Number(r.similarity.toFixed(3))]),
      [
        ['Caching', 1],
        ['Queues', 0.6],
      ],
    );
    const top = await db.rpc('match_interview_reference_chunks', { query_embedding: '[0,1,0]', match_count: 1 });
    assert.deepEqual(
      top.data.map((r) => r.id),
      ['r2'],
    );
    const bad = await db.rpc('match_interview_reference_chunks', { query_embedding: 'nope' });
    assert.equal(bad.status, 400);
  });

  test('prompt overrides and the published curriculum with its version row', async () => {
    await s.control('POST', '/rows', { table: 'app_prompts', rows: [{ key: 'copilot.base', content: 'Be brief.' }] });
    const db = s.client();
    assert.deepEqual((await db.from('app_prompts').select('key, content')).data, [{ key: 'copilot.base', content: 'Be brief.' }]);

    const version = async () => (await db.from('curriculum_published_version').select('pages, latest, digest').single()).data;
    const empty = await version();
    assert.equal(empty.pages, 0);
    assert.equal(empty.latest, null);

    await s.control('POST', '/rows', {
      table: 'curriculum_pages',
      rows: [
        { id: 'p2', kind: 'lesson', source_path: 'curriculum/coding/01-x/a.md', published_markdown: '# A', published_hash: 'h2', published_at: '2025-02-01T00:00:00Z' },
        { id: 'p1', kind: 'track', source_path: 'curriculum/coding/_track.md', published_markdown: '# T', published_hash: 'h1', published_at: '2025-01-01T00:00:00Z' },
        { id: 'p3', kind: 'lesson', source_path: 'curriculum/coding/01-x/b.md', published_markdown: null, published_hash: null, published_at: null },
      ],
    });
    const pages = await db.from('curriculum_published').select('id, source_path, published_markdown').order('source_path').limit(2000);
    assert.deepEqual(
      pages.data.map((p) => p.id),
      ['p2', 'p3', 'p1'],
    );
    const v1 = await version();
    assert.equal(v1.pages, 2);
    assert.equal(v1.latest, '2025-02-01T00:00:00Z');
    assert.match(v1.digest, /^[0-9a-f]{64}$/);

    await s.control('POST', '/rows', {
      table: 'curriculum_pages',
      rows: [
        { id: 'p2', kind: 'lesson', source_path: 'curriculum/coding/01-x/a.md', published_markdown: '# A2', published_hash: 'h2b', published_at: '2025-03-01T00:00:00Z' },
      ],
    });
    assert.notEqual((await version()).digest, v1.digest, 'a republished page changes the digest');
  });
});

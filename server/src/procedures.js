// Remote procedures under /rest/v1/rpc/<name>: the sign-in record, the onboarding flag and the
// coaching reference library's similarity search.
import { pgError } from './rest.js';

function requireUser(who, fn) {
  if (who.kind !== 'user') throw pgError(401, '42501', `permission denied for function ${fn}: sign in first`);
  return who.user;
}

function readVector(value) {
  let v = value;
  // The vector may come as JSON array or in the database's text form "[0.1,0.2]".
  if (typeof v === 'string') {
    try {
      v = JSON.parse(v);
    } catch {
      v = null;
    }
  }
  if (!Array.isArray(v) || v.length === 0 || !v.every((x) => typeof x === 'number' && Number.isFinite(x))) {
    throw pgError(400, '22P02', 'query_embedding must be a non-empty list of numbers');
  }
  return v;
}

export function cosineSimilarity(a, b) {
  let dot = 0;
  let na = 0;
  let nb = 0;
  for (let i = 0; i < a.length; i++) {
    dot += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  if (na === 0 || nb === 0) return 0;
  return dot / (Math.sqrt(na) * Math.sqrt(nb));
}

export function makeProcedures(ctx) {
  const db = ctx.db;
  const nowIso = () => new Date(ctx.now()).toISOString();
  const upsertLogin = db.prepare(`
    INSERT INTO profiles (id, email, last_login_at, login_count, created_at, updated_at)
    VALUES (@id, @email, @now, 1, @now, @now)
    ON CONFLICT (id) DO UPDATE SET email = excluded.email, last_login_at = excluded.last_login_at,
      login_count = profiles.login_count + 1, updated_at = excluded.updated_at`);
  const upsertOnboarding = db.prepare(`
    INSERT INTO profiles (id, email, onboarding_completed_at, created_at, updated_at)
    VALUES (@id, @email, CASE WHEN @complete THEN @now END, @now, @now)
    ON CONFLICT (id) DO UPDATE SET
      onboarding_completed_at = CASE WHEN @complete THEN coalesce(profiles.onboarding_completed_at, @now) END,
      updated_at = @now`);
  const chunks = db.prepare('SELECT * FROM interview_reference_chunks WHERE (@category IS NULL OR category = @category)');

  return {
    record_login: {
      params: [],
      required: [],
      run(_args, who) {
        const user = requireUser(who, 'record_login');
        upsertLogin.run({ id: user.id, email: user.email, now: nowIso() });
        return undefined;
      },
    },
    set_my_onboarding: {
      params: ['p_complete'],
      required: ['p_complete'],
      run(args, who) {
        const user = requireUser(who, 'set_my_onboarding');
        let complete = args.p_complete;
        if (complete === 'true' || complete === 'false') complete = complete === 'true';
        if (typeof complete !== 'boolean') throw pgError(400, '22P02', `invalid input syntax for type boolean: "${args.p_complete}"`);
        upsertOnboarding.run({ id: user.id, email: user.email, complete: complete ? 1 : 0, now: nowIso() });
        return undefined;
      },
    },
    match_interview_reference_chunks: {
      params: ['match_category', 'match_count', 'query_embedding'],
      required: ['query_embedding'],
      run(args) {
        const query = readVector(args.query_embedding);
        const count = args.match_count === undefined || args.match_count === null ? 5 : Number(args.match_count);
        if (!Number.isInteger(count) || count < 0) throw pgError(400, '22P02', 'match_count must be a non-negative whole number');
        const category = args.match_category === undefined || args.match_category === '' ? null : args.match_category;
        const scored = [];
        for (const row of chunks.all({ category })) {
          let emb;
          try {
            emb = JSON.parse(row.embedding ?? 'null');
          } catch {
            emb = null;
          }
          // Rows embedded with another model (another length) cannot be compared.
          if (!Array.isArray(emb) || emb.length !== query.length) continue;
          scored.push({
            id: row.id,
            title: row.title,
            url: row.url,
            heading: row.heading,
            content: row.content,
            similarity: cosineSimilarity(query, emb),
          });
        }
        scored.sort((a, b) => b.similarity - a.similarity);
        return scored.slice(0, count);
      },
    },
  };
}

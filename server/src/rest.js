// The table interface under /rest/v1: reads of the resources in resources.js with the query
// language the client library writes (select with embedded relations, column filters, or/and
// groups, order with nulls first/last, limit and offset, exact counts, single-object answers),
// and the remote procedures under /rest/v1/rpc/. Every name in a request is checked against the
// resource list; every value reaches SQLite as a bound parameter.
import { HttpError, parseJsonBody, send } from './http.js';
import { PatternError, likePattern } from './pglike.js';
import { regexPattern } from './pgregex.js';
import { RESOURCES, fromStored, own } from './resources.js';

const RESERVED = new Set(['select', 'order', 'limit', 'offset', 'columns', 'on_conflict']);

export function pgError(status, code, message, details = null, hint = null) {
  return new HttpError(status, { code, details, hint, message });
}

// ---------------------------------------------------------------------------------------------
// Parsing

// Splits at top-level commas, keeping parentheses, braces and double-quoted parts together.
export function splitTopLevel(text) {
  const out = [];
  let depth = 0;
  let quoted = false;
  let cur = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      cur += c;
      if (c === '\\' && i + 1 < text.length) cur += text[++i];
      else if (c === '"') quoted = false;
      continue;
    }
    if (c === '"') quoted = true;
    else if (c === '(' || c === '{') depth++;
    else if (c === ')' || c === '}') depth--;
    if (c === ',' && depth === 0) {
      out.push(cur);
      cur = '';
    } else {
      cur += c;
    }
  }
  if (quoted || depth !== 0) throw pgError(400, 'PGRST100', `failed to parse "${text}": unbalanced quotes or parentheses`);
  out.push(cur);
  return out;
}

function unquote(s) {
  const t = s.trim();
  if (t.length >= 2 && t.startsWith('"') && t.endsWith('"')) return t.slice(1, -1).replace(/\\(.)/g, '$1');
  return t;
}

// `*`, `col`, `alias:col`, `col::type`, `rel(...)`, `alias:rel!inner(...)`.
export function parseSelect(text) {
  const items = [];
  const src = (text ?? '*').trim() || '*';
  for (const rawPart of splitTopLevel(src)) {
    const part = rawPart.trim();
    if (!part) continue;
    const open = part.indexOf('(');
    if (open >= 0) {
      if (!part.endsWith(')')) throw pgError(400, 'PGRST100', `failed to parse select "${part}"`);
      let head = part.slice(0, open).trim();
      const inner = part.slice(open + 1, -1);
      let alias = null;
      const colon = head.indexOf(':');
      if (colon >= 0) {
        alias = head.slice(0, colon).trim();
        head = head.slice(colon + 1).trim();
      }
      const [rel, ...hints] = head.split('!');
      items.push({ embed: true, rel: rel.trim(), alias: alias ?? rel.trim(), inner: hints.includes('inner'), select: parseSelect(inner) });
      continue;
    }
    if (part === '*') {
      items.push({ star: true });
      continue;
    }
    let name = part;
    let alias = null;
    const colon = name.search(/(?<!:):(?!:)/);
    if (colon >= 0) {
      alias = name.slice(0, colon).trim();
      name = name.slice(colon + 1).trim();
    }
    let cast = null;
    const castAt = name.indexOf('::');
    if (castAt >= 0) {
      cast = name.slice(castAt + 2).trim();
      name = name.slice(0, castAt).trim();
    }
    if (name === 'count' && !alias) {
      items.push({ count: true, alias: 'count' });
      continue;
    }
    items.push({ column: unquote(name), alias: alias ?? unquote(name), cast });
  }
  return items;
}

// "op.value", "not.op.value", "op(any).{a,b}" into {negate, op, modifier, operand}.
export function parseOperator(text) {
  let rest = text;
  let negate = false;
  if (rest.startsWith('not.')) {
    negate = true;
    rest = rest.slice(4);
  }
  const dot = rest.indexOf('.');
  if (dot < 0) throw pgError(400, 'PGRST100', `failed to parse filter "${text}"`);
  let op = rest.slice(0, dot);
  const operand = rest.slice(dot + 1);
  let modifier = null;
  const m = /^(\w+)\((any|all)\)$/.exec(op);
  if (m) {
    op = m[1];
    modifier = m[2];
  }
  return { negate, op, modifier, operand };
}

// ---------------------------------------------------------------------------------------------
// SQL forming

const quoteIdent = (name) => `"${name.replace(/"/g, '""')}"`;

function coerce(type, raw, column) {
  if (type === 'int' || type === 'float') {
    const n = Number(raw);
    if (raw.trim() === '' || !Number.isFinite(n)) {
      throw pgError(400, '22P02', `invalid input syntax for type ${type === 'int' ? 'integer' : 'double precision'}: "${raw}" (column ${column})`);
    }
    return n;
  }
  if (type === 'bool') {
    const t = raw.toLowerCase();
    if (['true', 't', '1', 'yes'].includes(t)) return 1;
    if (['false', 'f', '0', 'no'].includes(t)) return 0;
    throw pgError(400, '22P02', `invalid input syntax for type boolean: "${raw}"`);
  }
  return raw;
}

function parseList(operand) {
  const t = operand.trim();
  const open = t[0];
  const close = open === '(' ? ')' : open === '{' ? '}' : null;
  if (!close || !t.endsWith(close)) throw pgError(400, 'PGRST100', `failed to parse list "${operand}"`);
  const body = t.slice(1, -1);
  if (body.trim() === '') return [];
  return splitTopLevel(body).map(unquote);
}

class SqlBuilder {
  constructor() {
    this.params = [];
  }
  bind(v) {
    this.params.push(v);
    return '?';
  }
}

function columnRef(resource, alias, column, resourceName) {
  const type = own(resource.columns, column);
  if (!type) throw pgError(400, '42703', `column ${resourceName}.${column} does not exist`);
  return { sql: `${alias}.${quoteIdent(column)}`, type };
}

// A pattern is compiled while the query is formed, so that one the server will not run is
// answered before any row is read.
function checked(compile) {
  try {
    compile();
  } catch (err) {
    if (err instanceof PatternError) throw pgError(400, err.code, err.message, null, err.hint);
    throw err;
  }
}

// One column condition, e.g. `name` with "ilike.*acme*".
function columnCondition(sb, resource, resourceName, alias, column, opText) {
  const { sql: col, type } = columnRef(resource, alias, column, resourceName);
  const { negate, op, modifier, operand } = parseOperator(opText);
  let expr;
  switch (op) {
    case 'eq':
    case 'neq':
    case 'gt':
    case 'gte':
    case 'lt':
    case 'lte': {
      const sqlOp = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=' }[op];
      expr = `${col} ${sqlOp} ${sb.bind(coerce(type, operand, column))}`;
      break;
    }
    case 'like':
    case 'ilike': {
      const ci = op === 'ilike' ? 1 : 0;
      const like = (p) => {
        checked(() => likePattern(p, ci === 1));
        return `pg_like(${col}, ${sb.bind(p)}, ${ci})`;
      };
      if (modifier) {
        const parts = parseList(operand).map(like);
        expr = parts.length ? `(${parts.join(modifier === 'any' ? ' OR ' : ' AND ')})` : modifier === 'any' ? '0' : '1';
      } else {
        expr = like(operand);
      }
      break;
    }
    case 'match':
    case 'imatch':
      // Regular expressions in a linear-time engine (pgregex.js says how they are read).
      checked(() => regexPattern(operand, op === 'imatch'));
      expr = `pg_match(${col}, ${sb.bind(operand)}, ${op === 'imatch' ? 1 : 0})`;
      break;
    case 'is': {
      const v = operand.toLowerCase();
      if (v === 'null') expr = `${col} IS NULL`;
      else if (v === 'not_null') expr = `${col} IS NOT NULL`;
      else if (v === 'true') expr = `${col} = 1`;
      else if (v === 'false') expr = `${col} = 0`;
      else if (v === 'unknown') expr = `${col} IS NULL`;
      else throw pgError(400, 'PGRST100', `"is" takes null, not_null, true, false or unknown, not "${operand}"`);
      break;
    }
    case 'isdistinct':
      expr = `${col} IS NOT ${operand.toLowerCase() === 'null' ? 'NULL' : sb.bind(coerce(type, operand, column))}`;
      break;
    case 'in': {
      const values = parseList(operand).map((v) => sb.bind(coerce(type, v, column)));
      expr = values.length ? `${col} IN (${values.join(', ')})` : '0';
      break;
    }
    case 'cs':
    case 'cd':
    case 'ov': {
      if (type !== 'text[]') throw pgError(400, '42883', `operator ${op} needs an array column, ${column} is not one`);
      const list = JSON.stringify(parseList(operand));
      const each = `SELECT value FROM json_each(coalesce(${col}, '[]'))`;
      const given = `SELECT value FROM json_each(${sb.bind(list)})`;
      if (op === 'cs') expr = `NOT EXISTS (${given} EXCEPT ${each})`;
      else if (op === 'cd') expr = `NOT EXISTS (${each} EXCEPT ${given})`;
      else expr = `EXISTS (${given} INTERSECT ${each})`;
      break;
    }
    default:
      throw pgError(400, 'PGRST100', `operator "${op}" is not supported here`);
  }
  return negate ? `NOT (${expr})` : expr;
}

// Inside a logic group a value may be double-quoted, to hold commas, parentheses or dots:
// `question.ilike."*f(x, y)*"`. Lists keep their own quoting.
function unquoteOperand(opText) {
  const { negate, op, modifier, operand } = parseOperator(opText);
  const t = operand.trim();
  if (!(t.length >= 2 && t.startsWith('"') && t.endsWith('"'))) return opText;
  return `${negate ? 'not.' : ''}${op}${modifier ? `(${modifier})` : ''}.${unquote(t)}`;
}

// `or=(a.eq.1,and(b.gt.2,c.is.null))`: a logic group, which may name embedded columns too.
function logicCondition(sb, ctx, kind, text) {
  const t = text.trim();
  if (!t.startsWith('(') || !t.endsWith(')')) throw pgError(400, 'PGRST100', `failed to parse logic tree "${text}"`);
  const parts = splitTopLevel(t.slice(1, -1))
    .map((p) => p.trim())
    .filter(Boolean);
  const exprs = parts.map((p) => {
    const m = /^(not\.)?(and|or)(\(.*\))$/s.exec(p);
    if (m) {
      const inner = logicCondition(sb, ctx, m[2], m[3]);
      return m[1] ? `NOT (${inner})` : inner;
    }
    const dot = p.indexOf('.');
    if (dot < 0) throw pgError(400, 'PGRST100', `failed to parse logic tree element "${p}"`);
    return columnCondition(sb, ctx.resource, ctx.name, ctx.alias, unquote(p.slice(0, dot)), unquoteOperand(p.slice(dot + 1)));
  });
  if (!exprs.length) return kind === 'and' ? '1' : '0';
  return `(${exprs.join(kind === 'and' ? ' AND ' : ' OR ')})`;
}

// Order terms: "col", "col.desc", "col.asc.nullslast". Without a nulls term, nulls sort as
// the larger value (last ascending, first descending).
function orderClause(resource, name, alias, text) {
  if (!text) return '';
  const terms = splitTopLevel(text).map((term) => {
    const bits = term.trim().split('.');
    const column = unquote(bits[0]);
    const { sql: col } = columnRef(resource, alias, column, name);
    let dir = 'ASC';
    let nulls = null;
    for (const b of bits.slice(1)) {
      if (b === 'asc' || b === 'desc') dir = b.toUpperCase();
      else if (b === 'nullsfirst' || b === 'nullslast') nulls = b;
      else throw pgError(400, 'PGRST100', `failed to parse order "${term}"`);
    }
    nulls ??= dir === 'ASC' ? 'nullslast' : 'nullsfirst';
    return `(${col} IS NULL) ${nulls === 'nullslast' ? 'ASC' : 'DESC'}, ${col} ${dir}`;
  });
  return terms.length ? ` ORDER BY ${terms.join(', ')}` : '';
}

// A count or position of rows: a whole number from 0 to 2^53 - 1 (more rows than any table
// holds), written in digits.
function nonNegInt(text, what) {
  if (text === null || text === undefined) return null;
  const n = /^\d{1,16}$/.test(text) ? Number(text) : NaN;
  if (!Number.isSafeInteger(n)) {
    throw pgError(400, 'PGRST100', `${what} must be a whole number from 0 to ${Number.MAX_SAFE_INTEGER}, not "${String(text).slice(0, 40)}"`);
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// Reading

function project(resource, items, row) {
  const out = {};
  for (const item of items) {
    if (item.star) {
      for (const [col, type] of Object.entries(resource.columns)) out[col] = fromStored(type, row[col]);
    } else if (item.column) {
      const type = own(resource.columns, item.column);
      let v = fromStored(type, row[item.column]);
      if (item.cast === 'text' && v !== null && typeof v !== 'string') v = typeof v === 'object' ? JSON.stringify(v) : String(v);
      out[item.alias] = v;
    }
  }
  return out;
}

function checkColumns(resource, name, items) {
  for (const item of items) {
    if (item.column && !own(resource.columns, item.column)) throw pgError(400, '42703', `column ${name}.${item.column} does not exist`);
  }
}

export class RestService {
  constructor(ctx) {
    this.ctx = ctx;
    this.procedures = ctx.procedures;
  }

  who(req) {
    const who = this.ctx.auth.identify(req);
    if (who.kind === 'error') {
      if (who.reason === 'expired') throw pgError(401, 'PGRST303', 'JWT expired');
      if (who.reason === 'no_session') throw pgError(401, 'PGRST301', 'JWT session has ended');
      throw pgError(401, 'PGRST301', 'JWT could not be decoded');
    }
    return who;
  }

  async handle(req, res, pathname, url, body) {
    const who = this.who(req);
    const rpc = /^\/rpc\/([\w-]+)$/.exec(pathname);
    if (rpc) return this.callProcedure(req, res, rpc[1], url, body, who);
    const m = /^\/([\w-]+)$/.exec(pathname);
    if (!m) throw pgError(404, 'PGRST125', `Invalid path specified in request URL: /rest/v1${pathname}`);
    const name = m[1];
    const resource = own(RESOURCES, name);
    if (!resource) {
      throw pgError(404, 'PGRST205', `Could not find the table 'public.${name}' in the schema cache`);
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      // The pages only read tables; their writes go through procedures.
      throw pgError(who.kind === 'user' ? 403 : 401, '42501', `permission denied for table ${name}`);
    }
    return this.read(req, res, name, resource, url, who);
  }

  // Conditions on the base table from the query string, plus the row visibility rule.
  whereClause(sb, name, resource, alias, url, who, embeds) {
    const conds = [];
    if (resource.read === 'own') {
      if (who.kind === 'user') conds.push(`${alias}.${quoteIdent(resource.owner)} = ${sb.bind(who.user.id)}`);
      else conds.push('0');
    }
    const ctx = { resource, name, alias };
    const embeddedFilters = new Map();
    for (const [key, value] of url.searchParams) {
      if (RESERVED.has(key)) continue;
      const logic = /^(not\.)?(or|and)$/.exec(key);
      if (logic) {
        const expr = logicCondition(sb, ctx, logic[2], value);
        conds.push(logic[1] ? `NOT (${expr})` : expr);
        continue;
      }
      const dot = key.indexOf('.');
      if (dot > 0) {
        // A filter on an embedded resource: `companies.name=eq.Acme`.
        const embedAlias = key.slice(0, dot);
        const embed = embeds.find((e) => e.alias === embedAlias);
        if (!embed) throw pgError(400, 'PGRST108', `'${embedAlias}' is not an embedded resource in this request`);
        if (!embeddedFilters.has(embed)) embeddedFilters.set(embed, []);
        embeddedFilters.get(embed).push([key.slice(dot + 1), value]);
        continue;
      }
      conds.push(columnCondition(sb, resource, name, alias, key, value));
    }
    // An inner embedding keeps only rows that have a matching (filtered) related row.
    for (const embed of embeds) {
      if (!embed.inner) continue;
      const rel = own(resource.relations, embed.rel);
      const target = RESOURCES[rel.resource];
      const sub = [`r.${quoteIdent(rel.foreign)} = ${alias}.${quoteIdent(rel.local)}`];
      for (const [col, v] of embeddedFilters.get(embed) ?? []) sub.push(columnCondition(sb, target, rel.resource, 'r', col, v));
      conds.push(`EXISTS (SELECT 1 FROM ${quoteIdent(target.table)} AS r WHERE ${sub.join(' AND ')})`);
    }
    return { where: conds.length ? ` WHERE ${conds.join(' AND ')}` : '', embeddedFilters };
  }

  read(req, res, name, resource, url, who) {
    const db = this.ctx.db;
    const items = parseSelect(url.searchParams.get('select'));
    checkColumns(resource, name, items);
    const embeds = items.filter((i) => i.embed);
    for (const e of embeds) {
      if (!own(resource.relations, e.rel)) {
        throw pgError(400, 'PGRST200', `Could not find a relationship between '${name}' and '${e.rel}' in the schema cache`);
      }
      checkColumns(RESOURCES[resource.relations[e.rel].resource], e.rel, e.select);
    }
    const sb = new SqlBuilder();
    const { where, embeddedFilters } = this.whereClause(sb, name, resource, 'b', url, who, embeds);
    const order = orderClause(resource, name, 'b', url.searchParams.get('order'));

    let limit = nonNegInt(url.searchParams.get('limit'), 'limit');
    let offset = nonNegInt(url.searchParams.get('offset'), 'offset') ?? 0;
    const range = /^(\d+)-(\d*)$/.exec(req.headers.range ?? '');
    if (range && limit === null && !url.searchParams.has('offset')) {
      offset = nonNegInt(range[1], 'the first row of the Range header');
      if (range[2] !== '') limit = Math.max(0, nonNegInt(range[2], 'the last row of the Range header') - offset + 1);
    }
    const from = `FROM ${quoteIdent(resource.table)} AS b${where}`;
    const rows = db.prepare(`SELECT b.* ${from}${order} LIMIT ? OFFSET ?`).all(...sb.params, limit ?? -1, offset);

    const prefer = String(req.headers.prefer ?? '');
    const wantCount = /count=(exact|planned|estimated)/.test(prefer);
    const total = wantCount ? db.prepare(`SELECT count(*) AS n ${from}`).get(...sb.params).n : null;

    const out = rows.map((row) => project(resource, items, row));
    for (const embed of embeds) this.attachEmbed(resource, embed, rows, out, embeddedFilters.get(embed) ?? []);

    const accept = String(req.headers.accept ?? '');
    const stripNulls = /nulls=stripped/.test(accept);
    const strip = (o) => (stripNulls ? Object.fromEntries(Object.entries(o).filter(([, v]) => v !== null)) : o);
    const headers = {
      'Content-Range': rows.length ? `${offset}-${offset + rows.length - 1}/${total ?? '*'}` : `*/${total ?? '*'}`,
    };
    if (accept.includes('application/vnd.pgrst.object+json')) {
      if (out.length !== 1) {
        throw pgError(406, 'PGRST116', 'Cannot coerce the result to a single JSON object', `The result contains ${out.length} rows`);
      }
      headers['Content-Type'] = 'application/vnd.pgrst.object+json; charset=utf-8';
      return this.reply(req, res, 200, strip(out[0]), headers);
    }
    headers['Content-Type'] = 'application/json; charset=utf-8';
    return this.reply(req, res, 200, out.map(strip), headers);
  }

  attachEmbed(resource, embed, rows, out, filters) {
    const rel = own(resource.relations, embed.rel);
    const target = RESOURCES[rel.resource];
    const keys = [...new Set(rows.map((r) => r[rel.local]).filter((v) => v !== null))];
    const byKey = new Map();
    if (keys.length) {
      const sb = new SqlBuilder();
      const conds = [`r.${quoteIdent(rel.foreign)} IN (SELECT value FROM json_each(${sb.bind(JSON.stringify(keys))}))`];
      for (const [col, v] of filters) conds.push(columnCondition(sb, target, rel.resource, 'r', col, v));
      const related = this.ctx.db.prepare(`SELECT r.* FROM ${quoteIdent(target.table)} AS r WHERE ${conds.join(' AND ')}`).all(...sb.params);
      for (const r of related) {
        const k = r[rel.foreign];
        if (!byKey.has(k)) byKey.set(k, []);
        byKey.get(k).push(r);
      }
    }
    const countOnly = embed.select.length === 1 && embed.select[0].count;
    rows.forEach((row, i) => {
      const matches = byKey.get(row[rel.local]) ?? [];
      if (rel.one) out[i][embed.alias] = matches.length ? project(target, embed.select, matches[0]) : null;
      else if (countOnly) out[i][embed.alias] = [{ count: matches.length }];
      else out[i][embed.alias] = matches.map((m) => project(target, embed.select, m));
    });
  }

  reply(req, res, status, body, headers) {
    if (req.method === 'HEAD') {
      res.writeHead(status, headers);
      res.end();
      return;
    }
    send(res, status, body, headers);
  }

  async callProcedure(req, res, fn, url, body, who) {
    const proc = own(this.procedures, fn);
    let args;
    if (req.method === 'POST') {
      args = parseJsonBody(body, {});
      if (typeof args !== 'object' || args === null || Array.isArray(args)) {
        throw pgError(400, 'PGRST102', 'procedure arguments must be a JSON object');
      }
    } else if (req.method === 'GET' || req.method === 'HEAD') {
      args = Object.fromEntries([...url.searchParams].filter(([k]) => !RESERVED.has(k)));
    } else {
      throw pgError(405, 'PGRST101', `procedures are called with POST or GET, not ${req.method}`);
    }
    const given = Object.keys(args).sort();
    if (!proc || given.some((k) => !proc.params.includes(k)) || proc.required.some((k) => !Object.hasOwn(args, k))) {
      throw pgError(
        404,
        'PGRST202',
        `Could not find the function public.${fn}(${given.join(', ')}) in the schema cache`,
        `Searched for the function public.${fn} with parameters ${given.join(', ') || '(none)'}`,
      );
    }
    const result = await proc.run(args, who);
    if (result === undefined) {
      res.writeHead(204);
      res.end();
      return;
    }
    return this.reply(req, res, 200, result, { 'Content-Type': 'application/json; charset=utf-8' });
  }
}

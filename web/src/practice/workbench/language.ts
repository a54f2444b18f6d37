// Which language a coding question is answered in, and what the languages are called.
import type { CodingLanguage } from '../runners/types';

export const CODING_LANGUAGES: readonly CodingLanguage[] = ['javascript', 'python', 'sql'];

export const CODING_LANGUAGE_LABELS: Readonly<Record<CodingLanguage, string>> = {
  javascript: 'JavaScript',
  python: 'Python',
  sql: 'SQL',
};

export function isCodingLanguage(value: unknown): value is CodingLanguage {
  return typeof value === 'string' && (CODING_LANGUAGES as readonly string[]).includes(value);
}

export function codingLanguageLabel(language?: string | null): string {
  return isCodingLanguage(language) ? CODING_LANGUAGE_LABELS[language] : 'the in-app code editor';
}

const SQL_WORD = /\bsql\b/;
// A request for a query: the verb, then "query" within 40 characters of the same sentence.
const ASKS_FOR_QUERY = /\b(?:write|produce|draft|give me|show me)\b[^.!?]{0,40}?\bquer(?:y|ies)\b/;
const QUERY = /\bquer(?:y|ies)\b/;
const DATA_WORDS = /\b(?:dashboard|tables?|columns?|index(?:es)?|warehouse|database|schema|joins?|rows?|group by|dbt|snowflake|postgres|bigquery|redshift)\b/;
const SQL_CONSTRUCTS = /group by|window function|left join|inner join|\bcte\b|\brow_number\b|rank\(/;
const SAMPLE_TABLE = /\b(?:orders|events|sessions|subscriptions|users)(?:\s*\(|\s+table\b)/;
const PYTHON_WORDS = /\b(?:dataset|dataframes?|data frames?|pandas|numpy|notebook|jupyter|scikit-learn|scikitlearn|sklearn|cleaning steps|data cleaning)\b/;

export function defaultCodingLanguage(question: string): CodingLanguage {
  const q = question.toLowerCase();
  if (SQL_WORD.test(q) || ASKS_FOR_QUERY.test(q) || (QUERY.test(q) && DATA_WORDS.test(q)) || SQL_CONSTRUCTS.test(q) || SAMPLE_TABLE.test(q)) {
    return 'sql';
  }
  if (PYTHON_WORDS.test(q)) return 'python';
  return 'javascript';
}

// The file name the editor shows.
export function editorFileName(language: CodingLanguage): string {
  return language === 'python' ? 'solution.py' : language === 'sql' ? 'solution.sql' : 'solution.js';
}

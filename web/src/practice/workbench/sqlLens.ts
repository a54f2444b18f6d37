// How a data interviewer judges SQL, appended to the grading and hint prompts of SQL questions.
import { SQL_SCHEMA_BRIEF } from '../runners/fixture';

export const SQL_LENS = `SQL LENS (judge like a data interviewer):
- Grain: say what one output row means. Joins that fan out rows (one-to-many before an aggregate) inflate sums and counts.
- NULLs: aggregates skip them; COUNT(col) is not COUNT(*); an outer join needs COALESCE for missing values; a WHERE filter on the right table of a LEFT JOIN turns it into an inner join (filter in the ON clause instead).
- Ties and ordering: RANK, DENSE_RANK and ROW_NUMBER differ for top N per group; LIMIT without a deterministic ORDER BY is a bug.
- Time windows: half-open ranges (>= start AND < end); BETWEEN on timestamps drops or doubles the boundary; days without rows need a generated calendar.
- De-duplication: events may arrive more than once (at-least-once delivery); dedupe on the event id, keeping the right copy.
- GROUP BY correctness: every selected column is grouped or aggregated.
- Arithmetic: integer division truncates; cast before dividing and round only at the end.
- Cost, briefly: what the query scans and which index helps.
Do not ask for JavaScript-style refactors, error handling or unit tests. Readability feedback is about CTEs and naming.

The candidate writes against this sample SQLite database:
${SQL_SCHEMA_BRIEF}

Empty output is usually a bug in the filter or the join, not proof that no rows qualify.`;

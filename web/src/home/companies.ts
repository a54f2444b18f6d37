// How many companies stand behind a set of bank questions. The question bank answers it; its
// queries load with the first count that has questions to ask about.
export async function countCompanies(questionIds: readonly string[]): Promise<number> {
  const ids = [...new Set(questionIds.filter((id) => id !== ''))];
  if (ids.length === 0) return 0;
  const { countCompaniesForQuestions } = await import('./bankCompanies');
  return countCompaniesForQuestions(ids);
}

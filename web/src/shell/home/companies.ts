// How many companies stand behind a set of bank questions. The question bank answers it when it
// starts (`provideCompanyCounter`); without it there are none to count.
export type CompanyCounter = (questionIds: readonly string[]) => Promise<number>;

let counter: CompanyCounter = async () => 0;

export function provideCompanyCounter(next: CompanyCounter): void {
  counter = next;
}

export function countCompanies(questionIds: readonly string[]): Promise<number> {
  const ids = [...new Set(questionIds.filter((id) => id !== ''))];
  return ids.length === 0 ? Promise.resolve(0) : counter(ids);
}

// TEMPORARY: stands in for the reference block until it lands.
export async function referenceBlock(_r: { category: string; query: string; roleLevel?: string; signal?: AbortSignal }): Promise<string> {
  return '';
}

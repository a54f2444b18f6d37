// The retrieval step before an answer: the user's profile, the most similar document chunks and
// optional web results as one numbered context block with its sources. The document memory
// provides it (`setContextRetriever`); until it does, answers go without retrieved context.
import type { Citation } from '../data';

export interface RetrievedContext {
  text: string;
  citations: Citation[];
}

// `useWeb` left out: the user's memory settings decide whether the web is searched.
export interface RetrievalOptions {
  useWeb?: boolean;
  skipMemory?: boolean;
}

export type ContextRetriever = (query: string, options: RetrievalOptions) => Promise<RetrievedContext>;

const nothing: ContextRetriever = async () => ({ text: '', citations: [] });

let retriever: ContextRetriever = nothing;

export function setContextRetriever(next: ContextRetriever | null): void {
  retriever = next ?? nothing;
}

export function retrieveContext(query: string, options: RetrievalOptions): Promise<RetrievedContext> {
  return retriever(query, options);
}

// The retrieval step before an answer: the user's profile, the most similar document chunks and
// optional web results as one numbered context block with its sources. The document memory
// provides it (`retrieveContext`); a request retrieves only when it is handed a retriever.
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

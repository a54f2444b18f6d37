// What a routed window starts of the document memory before it renders: retrieval for every AI
// answer of the window, and, under WebDriver only, the memory for end-to-end tests and benchmarks.
import { setContextRetriever } from '../copilot';
import { setFileDocumentBody } from './bodies';
import { ingestTextDocument } from './ingest';
import { structureDocumentText } from './layout';
import { insertMemories, searchMemories } from './memoryStore';
import { retrieveContext } from './retrieval';

export interface DocumentsAutomationProbe {
  insertMemories: typeof insertMemories;
  searchMemories: typeof searchMemories;
  retrieveContext: typeof retrieveContext;
  ingestTextDocument: typeof ingestTextDocument;
  structureDocumentText: typeof structureDocumentText;
  setFileDocumentBody: typeof setFileDocumentBody;
}

declare global {
  interface Window {
    __TAVELIN_DOCUMENTS__?: DocumentsAutomationProbe;
  }
}

function exposeForAutomation(): void {
  if (typeof window === 'undefined' || typeof navigator === 'undefined' || navigator.webdriver !== true) return;
  window.__TAVELIN_DOCUMENTS__ ??= {
    insertMemories,
    searchMemories,
    retrieveContext,
    ingestTextDocument,
    structureDocumentText,
    setFileDocumentBody,
  };
}

let started = false;

export function startDocuments(): void {
  if (started) return;
  started = true;
  setContextRetriever(retrieveContext);
  exposeForAutomation();
}

// What a routed window starts of the document memory in the background: under WebDriver only, the
// memory for end-to-end tests and benchmarks. (Answers that retrieve hand in `retrieveContext`.)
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
  exposeForAutomation();
}

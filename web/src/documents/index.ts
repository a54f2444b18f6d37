// The document memory, file research and the files page.
export { FilesPage } from './FilesPage';
export { FilesSettings } from './FilesSettings';
export { FileResearchWizard } from './FileResearchWizard';
export { startDocuments, type DocumentsAutomationProbe } from './start';
export { structureDocumentText } from './layout';
export { CHUNK_OVERLAP, CHUNK_SIZE, MAX_CHUNKS, chunkText, joinChunks } from './chunks';
export { cosineSimilarity, shorten } from './text';
export {
  countMemoriesFiltered,
  deleteMemoriesBySource,
  getChunkTexts,
  getMemoriesBySource,
  insertMemories,
  listMemorySources,
  searchMemories,
  type MemoryChunk,
  type MemoryHit,
  type MemoryKind,
  type MemorySource,
} from './memoryStore';
export {
  DOC_FORMAT_VERSION,
  FILE_SELECTION_CHANGED_EVENT,
  clearFileDocumentBody,
  getDisabledFileSources,
  getFileDocumentBody,
  getFileDocumentFormat,
  isFileEnabled,
  setFileDocumentBody,
  setFileEnabled,
} from './bodies';
export {
  RESEARCH_PREFIX,
  ensureFormattedDocumentBody,
  ingestFile,
  ingestFiles,
  ingestTextDocument,
  isResearchSource,
  removeFileDocument,
  type IngestResult,
} from './ingest';
export { embedText, embedTexts } from './embeddings';
export { getMemorySettings, retrieveContext, type MemorySettings, type RetrievedContext } from './retrieval';
export { fetchGithubReadmeFallback, firecrawlScrape, firecrawlSearch, type WebResult } from './web';
export { TEXT_FILE_FILTERS } from './fileList';
export { getServiceSettings } from './services';
export { humanizeError } from './messages';
export {
  buildFileResearchQueries,
  reviewSiteOperators,
  getActiveFileResearchCount,
  polishSystemPrompt,
  runFileResearchInBackground,
  subscribeFileResearch,
  type ResearchInput,
} from './research';

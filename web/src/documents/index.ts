// The document memory, file research and the files page.
export { FilesPage } from './FilesPage';
export { startDocuments } from './start';
export { CHUNK_OVERLAP, joinChunks } from './chunks';
export { getChunkTexts, listMemorySources } from './memoryStore';
export { getFileDocumentBody } from './bodies';
export { isResearchSource } from './ingest';
export { embedText } from './embeddings';
export { retrieveContext, type RetrievedContext } from './retrieval';
export { firecrawlScrape, firecrawlSearch, type WebResult } from './web';
export { getServiceSettings } from './services';
export { reviewSiteOperators } from './research';

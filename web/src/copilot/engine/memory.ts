// The document memory's retrieval, named alone: the answer lanes load it in a chunk of its own
// with the first answer (an `import()` of the memory's index would load every page of it).
export { retrieveContext } from '../../documents';

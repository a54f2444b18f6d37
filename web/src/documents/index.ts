// The document memory, file research and the files page.
export { FilesPage } from './FilesPage';

// The chunk of the files page (see routeTable.tsx).
export { FilesPage } from '../../documents';

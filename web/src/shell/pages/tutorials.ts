// The chunk of the tutorials pages (see routeTable.tsx).
export { TutorialsPage } from '../../tutorials';

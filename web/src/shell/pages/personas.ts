// The chunk of the personas page (see routeTable.tsx).
export { PersonasPage } from '../../personas';

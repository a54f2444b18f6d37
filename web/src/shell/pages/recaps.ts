// The chunk of the recaps list (see routeTable.tsx).
export { RecapsPage } from '../../recaps';

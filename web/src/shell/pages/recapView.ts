// The chunk of one recap (see routeTable.tsx).
export { RecapView } from '../../recaps';

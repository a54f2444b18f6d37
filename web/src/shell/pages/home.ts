// The chunk of the home page (see routeTable.tsx).
export { HomePage } from '../../home';

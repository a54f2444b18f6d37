// The chunk of the profile page (see routeTable.tsx).
export { ProfilePage } from '../../personas';

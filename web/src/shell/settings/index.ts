// The settings pages load as pages of their own (routePages.ts); the profile page takes the
// section that closes the account.
export { DeleteAccount } from './DeleteAccount';

// The dashboard's home page.
export { HomePage } from './HomePage';

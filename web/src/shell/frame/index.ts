// The dashboard's frame, its sign-in page, and the pages of a route that failed or is unknown.
export { DashboardLayout } from './DashboardLayout';
export { LoginPage } from './LoginPage';
export { NotFoundPage, RouteErrorPage } from './ErrorPages';

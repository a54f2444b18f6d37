// The route table of the routed windows. Both routed roots know every route; the overlay loads
// its bar up front and the dashboard pages on demand, the dashboard the reverse (with the page it
// opens at), so neither window parses the other's screens before it needs them. A route held up
// front renders in the router's first render: a lazy one renders only once its chunk is in.
import { Navigate, type RouteObject } from 'react-router';
import { PATHS } from '../app';
import { PAGES, type FramedRoute, type PageLoader } from './routePages';
import { NotFoundPage, RouteErrorPage } from './frame';

function lazyPage(load: PageLoader): RouteObject['lazy'] {
  return async () => ({ Component: await load() });
}

export interface RootParts {
  // Given when the root holds the piece up front; otherwise it is loaded when first shown.
  overlay?: React.ComponentType;
  frame?: React.ComponentType;
  login?: React.ComponentType;
  // Dashboard pages the root holds up front (the page its window opens at).
  pages?: Partial<Record<FramedRoute, React.ComponentType>>;
}

const loadOverlay = () => import('./pages/overlay').then((m) => m.overlayPage());
const loadFrame = () => import('./frame/DashboardLayout').then((m) => m.DashboardLayout);
const loadLogin = () => import('./frame/LoginPage').then((m) => m.LoginPage);

function piece(component: React.ComponentType | undefined, load: PageLoader): Pick<RouteObject, 'Component' | 'lazy'> {
  return component ? { Component: component } : { lazy: lazyPage(load) };
}

export function buildRoutes(parts: RootParts): RouteObject[] {
  const framed: RouteObject[] = (Object.entries(PAGES) as Array<[FramedRoute, PageLoader]>).map(([name, load]) => ({
    path: PATHS[name],
    ...piece(parts.pages?.[name], load),
  }));
  return [
    {
      errorElement: <RouteErrorPage />,
      children: [
        { path: PATHS.overlay, ...piece(parts.overlay, loadOverlay) },
        // The window loads "index.html"; that path is the root.
        { path: '/index.html', element: <Navigate to={PATHS.overlay} replace /> },
        { path: PATHS.login, ...piece(parts.login, loadLogin) },
        { ...piece(parts.frame, loadFrame), children: framed },
        { path: '*', Component: NotFoundPage },
      ],
    },
  ];
}

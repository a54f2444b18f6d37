// The root of a routed window (the overlay bar or the dashboard): the application-wide contexts
// from outside in, then the window's own router next to the toasts.
import { StrictMode, useState, type ComponentType } from 'react';
import { createBrowserRouter, createMemoryRouter, RouterProvider } from 'react-router';
import { AuthProvider } from '../../backend';
import { TooltipProvider } from '../../ui';
import { buildRoutes, type RootParts } from '../routeTable';

export interface RoutedRootProps {
  parts: RootParts;
  // Tests start the router at a path in memory; the program uses the address bar.
  initialPath?: string;
}

export function RoutedRoot({ parts, initialPath }: RoutedRootProps) {
  const [router] = useState(() => {
    const routes = buildRoutes(parts);
    return initialPath === undefined ? createBrowserRouter(routes) : createMemoryRouter(routes, { initialEntries: [initialPath] });
  });
  return (
    <StrictMode>
      <AuthProvider>
        <TooltipProvider>
          <RouterProvider router={router} />
        </TooltipProvider>
      </AuthProvider>
    </StrictMode>
  );
}

export type RootComponent = ComponentType<{ initialPath?: string }>;

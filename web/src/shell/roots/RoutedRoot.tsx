// The root of a routed window (the overlay bar or the dashboard): the application-wide contexts
// from outside in, then the window's own router next to the toasts.
import { StrictMode, useState } from 'react';
import { createBrowserRouter, createMemoryRouter, RouterProvider } from 'react-router';
import { AuthProvider } from '../../backend';
import { PersonaSelectionFollower } from '../../personas';
import { Toaster, TooltipProvider } from '../../ui';
import { AppProvider } from '../app';
import { BugReportProvider } from '../bugReport';
import { buildRoutes, type RootParts } from '../routeTable';
import { ThemeProvider } from '../theme';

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
      <ThemeProvider>
        <AuthProvider>
          <AppProvider>
            <BugReportProvider>
              <TooltipProvider>
                <RouterProvider router={router} />
                <PersonaSelectionFollower />
                <Toaster />
              </TooltipProvider>
            </BugReportProvider>
          </AppProvider>
        </AuthProvider>
      </ThemeProvider>
    </StrictMode>
  );
}

import { BrowserRouter, Navigate, Route, Routes } from 'react-router';
import { OverlayBar } from './overlay/OverlayBar';
import { DashboardPage } from './dashboard/DashboardPage';

// The window loads "index.html"; the router treats that path as the root.
export function RoutedApp() {
  return (
    <BrowserRouter>
      <Routes>
        <Route path="/" element={<OverlayBar />} />
        <Route path="/index.html" element={<Navigate to="/" replace />} />
        <Route path="/chats" element={<DashboardPage />} />
        <Route path="*" element={<NotFound />} />
      </Routes>
    </BrowserRouter>
  );
}

function NotFound() {
  return (
    <main className="page page--error" data-testid="not-found">
      <h1>Page not found</h1>
    </main>
  );
}

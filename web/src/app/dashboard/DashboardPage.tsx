// The dashboard window opens here; the recaps list replaces this frame.
export function DashboardPage() {
  return (
    <main className="page dashboard" data-testid="dashboard">
      <h1 data-testid="dashboard-title">Recaps</h1>
      <p data-testid="dashboard-empty">No conversations yet.</p>
    </main>
  );
}

// Stands in for a page whose feature is not built yet, and says so.
export function PlaceholderPage({ title }: { title: string }) {
  return (
    <section className="placeholder-page" data-testid="placeholder-page" aria-labelledby="placeholder-title">
      <h1 id="placeholder-title">{title}</h1>
      <p>This page is not built yet.</p>
    </section>
  );
}

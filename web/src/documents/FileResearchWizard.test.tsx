// The research walkthrough on the Files page of a signed-in dashboard over the fake hosted
// backend: its review says whether the research can search the web, asked of the backend with a
// blank query that searches nothing.
import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { findHeading, renderPage, type RenderedPage } from '../test/renderPage';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

// Opens the walkthrough and fills it in up to its review.
async function review(answer: (body: unknown) => Response): Promise<{ page: RenderedPage; asked: unknown[]; review: HTMLElement }> {
  const asked: unknown[] = [];
  const page = await renderPage({ path: '/memory', signedInAs: 'ada@example.com' });
  page.backend.functions.set('websearch', async (request) => {
    const body = JSON.parse(String(request.body)) as unknown;
    asked.push(body);
    return answer(body);
  });
  await findHeading('Files');
  await page.user.click((await screen.findAllByRole('button', { name: 'Research walkthrough' }))[0]!);
  const dialog = await screen.findByRole('dialog');
  await page.user.click(within(dialog).getByRole('button', { name: /Interview \/ company prep/ }));
  await page.user.click(within(dialog).getByRole('button', { name: 'Next' }));
  await page.user.type(within(dialog).getByRole('textbox', { name: 'Company' }), 'Acme');
  await page.user.type(within(dialog).getByRole('textbox', { name: "Role you're interviewing for" }), 'Platform Engineer');
  for (let i = 0; i < 3; i++) await page.user.click(within(dialog).getByRole('button', { name: 'Next' }));
  return { page, asked, review: await screen.findByTestId('research-review') };
}

const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

describe('the research walkthrough', () => {
  it('says web search is off, and why, when the backend has no search service', async () => {
    const { asked, review: box } = await review(() => json(503, { error: 'Web search is not available: this server has no web search provider' }));
    const line = await within(box).findByTestId('research-web-search');
    expect(line).toHaveTextContent('Web search is off: no web search service is set up on the backend.');
    expect(line).toHaveAttribute('aria-disabled', 'true');
    expect(within(box).queryByText('Web search for interview-useful sources')).toBeNull();
    expect(box).toHaveTextContent("We'll crawl your links, then write a briefing for chats and interviews from them and what you gave us.");
    expect(box).not.toHaveTextContent('run targeted web search');
    expect(screen.getByRole('button', { name: 'Start research' })).toBeEnabled();
    // Asked without searching anything (the development build's strict mode asks twice).
    expect(asked.length).toBeGreaterThan(0);
    for (const body of asked) expect(body).toEqual({ query: '', limit: 1, scrape: false });
  });

  it('promises web search when the backend can search', async () => {
    const { asked, review: box } = await review(() => json(400, { error: 'websearch needs a non-empty "query"' }));
    await waitFor(() => expect(asked.length).toBeGreaterThan(0));
    expect(within(box).getByText('Web search for interview-useful sources')).toBeInTheDocument();
    expect(within(box).queryByTestId('research-web-search')).toBeNull();
    expect(box).toHaveTextContent("We'll crawl your links, run targeted web search (company, process, questions / person background)");
  });
});

import { act, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CURRICULUM } from './builtInCurriculum';
import { CurriculumProvider } from './CurriculumProvider';
import { setCurriculumSource } from './curriculumSource';
import { FakeCurriculumSource, lessonMarkdown, pagesOf, rowsOf, type TrackSpec } from './testing/curriculumFixture';
import { useCurriculum } from './useCurriculum';

function Probe() {
  const c = useCurriculum();
  return (
    <div>
      <p data-testid="state">{c.checking ? 'checking' : c.source}</p>
      <p data-testid="problem">{c.problem ?? ''}</p>
      <p data-testid="published-at">{c.publishedAt ?? ''}</p>
      <p data-testid="tracks">{c.tracks.map((t) => t.title).join('|')}</p>
    </div>
  );
}

const PUBLISHED: TrackSpec[] = [
  {
    key: 'coding',
    title: 'Published coding',
    modules: [{ dir: '01-basics', title: 'Basics', lessons: [{ file: '01-one.md', title: 'One', minutes: 20, body: '::: viz stack\nops: push 1, push 2\n:::' }] }],
  },
];

const state = () => screen.getByTestId('state').textContent;
const builtInTitles = CURRICULUM.map((t) => t.title).join('|');
const sheets = () => [...document.querySelectorAll('style[data-tv-curriculum]')].map((s) => s.textContent ?? '');

let source: FakeCurriculumSource;

beforeEach(() => {
  source = new FakeCurriculumSource();
  setCurriculumSource(source);
});

afterEach(() => {
  setCurriculumSource(null);
  vi.restoreAllMocks();
});

async function mount() {
  const view = render(
    <CurriculumProvider>
      <Probe />
    </CurriculumProvider>,
  );
  await waitFor(() => expect(state()).not.toBe('checking'));
  return view;
}

async function focusWindow() {
  await act(async () => {
    window.dispatchEvent(new Event('focus'));
    await new Promise((r) => setTimeout(r, 0));
  });
}

describe('CurriculumProvider', () => {
  it.each([
    ['without a backend client', () => Promise.reject(new Error('no backend settings'))],
    ['when the view answers with an error', async () => ({ data: null, error: { message: 'permission denied' } })],
    ['when nothing is published', async () => ({ data: [], error: null })],
    ['when every page is unpublished', async () => ({ data: [{ source_path: 'curriculum/coding/_track.md', published_markdown: null }], error: null })],
  ])('shows the built-in copy without a note %s', async (_case, reply) => {
    source.pagesReply = reply as FakeCurriculumSource['pagesReply'];
    await mount();
    expect(state()).toBe('built-in');
    expect(screen.getByTestId('problem').textContent).toBe('');
    expect(screen.getByTestId('tracks').textContent).toBe(builtInTitles);
  });

  it("replaces the built-in copy with a valid publication and adds its diagrams' styles while it lives", async () => {
    const rows = rowsOf(pagesOf(PUBLISHED));
    rows[0]!.published_at = '2026-04-02T08:00:00Z';
    source.publish(rows, 'd1');
    const view = await mount();
    expect(state()).toBe('published');
    expect(screen.getByTestId('tracks').textContent).toBe('Published coding');
    expect(screen.getByTestId('published-at').textContent).toBe('2026-04-02T08:00:00Z');
    expect(sheets()).toHaveLength(1);
    expect(sheets()[0]).toMatch(/@keyframes stack-[0-9a-z]{6}-show/);
    view.unmount();
    expect(sheets()).toEqual([]);
  });

  it('keeps the built-in copy with a note when the publication does not validate', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const pages = pagesOf(PUBLISHED);
    pages.push(
      { sourcePath: 'curriculum/coding/01-basics/02-py.md', markdown: lessonMarkdown('Py', 20, '```py run\nprint(1)\n```') },
      { sourcePath: 'curriculum/coding/01-basics/03-two.md', markdown: lessonMarkdown('Two', 20).replace('  - Do the second thing\n', '') },
      { sourcePath: 'curriculum/cooking/_track.md', markdown: '---\ntitle: C\nsummary: c\n---\n' },
      { sourcePath: 'curriculum/coding/01-basics/04-x.md', markdown: 'no head' },
    );
    source.publish(rowsOf(pages), 'd1');
    await mount();
    expect(state()).toBe('built-in');
    expect(screen.getByTestId('tracks').textContent).toBe(builtInTitles);
    expect(screen.getByTestId('problem').textContent).toBe(
      'The published curriculum does not validate, so the app is showing its built-in copy. 4 problem(s): ' +
        'curriculum/cooking/: not one of the nine tracks; ' +
        'curriculum/coding/01-basics/02-py.md: a runnable "python" cell needs a following ```output fence (the static pages can only execute javascript); ' +
        'curriculum/coding/01-basics/03-two.md: needs 2–5 objectives, has 1',
    );
    expect(error).toHaveBeenCalledWith('[curriculum] published content is invalid', expect.arrayContaining(['curriculum/cooking/: not one of the nine tracks']));
  });

  it('reloads on focus only when the digest changed', async () => {
    source.publish(rowsOf(pagesOf(PUBLISHED)), 'd1');
    await mount();
    expect(source.calls.pages).toBe(1);
    await focusWindow();
    expect(source.calls.pages).toBe(1);
    const second: TrackSpec[] = [{ ...PUBLISHED[0]!, title: 'Second edition' }];
    source.publish(rowsOf(pagesOf(second)), 'd2');
    await focusWindow();
    await waitFor(() => expect(screen.getByTestId('tracks').textContent).toBe('Second edition'));
    expect(source.calls.pages).toBe(2);
  });

  // Opened before the first publication, or while the views failed, or with an invalid one:
  // a later publication still arrives on focus.
  it.each([
    ['nothing was published yet', (s: FakeCurriculumSource) => s.publish([], 'empty')],
    [
      'the views could not be read',
      (s: FakeCurriculumSource) => {
        s.pagesReply = async () => ({ data: null, error: { message: 'offline' } });
        s.versionFails = true;
      },
    ],
    ['the first publication was invalid', (s: FakeCurriculumSource) => s.publish(rowsOf([{ sourcePath: 'notes.md', markdown: '' }]), 'bad')],
  ])('picks up a later publication when %s', async (_case, first) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    first(source);
    await mount();
    expect(state()).toBe('built-in');
    source.versionFails = false;
    source.publish(rowsOf(pagesOf(PUBLISHED)), 'd-new');
    await focusWindow();
    await waitFor(() => expect(state()).toBe('published'));
    expect(screen.getByTestId('problem').textContent).toBe('');
  });
});

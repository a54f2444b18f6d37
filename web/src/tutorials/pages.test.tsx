import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CURRICULUM } from './builtInCurriculum';
import { setCurriculumSource } from './curriculumSource';
import { READ_LESSONS_KEY, readLessonSet } from './readLessons';
import { FakeCurriculumSource, pagesOf, rowsOf, type TrackSpec } from './testing/curriculumFixture';
import { TutorialsPage } from './TutorialsPage';
import { provideQuestionBank } from './walkthroughs/bank';

let source: FakeCurriculumSource;

beforeEach(() => {
  source = new FakeCurriculumSource();
  setCurriculumSource(source);
  provideQuestionBank({ examples: async () => [] });
});

afterEach(() => {
  setCurriculumSource(null);
  provideQuestionBank(null);
});

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/tutorials" element={<TutorialsPage />} />
        <Route path="/tutorials/:trackSlug" element={<TutorialsPage />} />
        <Route path="/tutorials/:trackSlug/:moduleSlug/:lessonSlug" element={<TutorialsPage />} />
      </Routes>
    </MemoryRouter>,
  );
}

function course(minutes: number[]): TrackSpec[] {
  return [
    {
      key: 'finance',
      title: 'Money',
      modules: [
        { dir: '01-first', title: 'First', lessons: minutes.slice(0, 2).map((m, k) => ({ file: `0${k + 1}-l${k + 1}.md`, title: `Lesson ${k + 1}`, minutes: m })) },
        { dir: '02-second', title: 'Second', lessons: minutes.slice(2).map((m, k) => ({ file: `0${k + 1}-m${k + 1}.md`, title: `Lesson ${k + 3}`, minutes: m })) },
      ].filter((m) => m.lessons.length),
    },
  ];
}

async function publish(tracks: TrackSpec[]) {
  source.publish(rowsOf(pagesOf(tracks)), 'd1');
}

describe('course page', () => {
  it.each([
    [[60, 45, 20], '2.1 hours of reading'],
    [[40, 40], '1.3 hours of reading'],
    [[30], '0.5 hours of reading'],
    [[29], '29 minutes of reading'],
  ])('shows the reading time of lessons of %j minutes as "%s"', async (minutes, text) => {
    await publish(course(minutes));
    renderAt('/tutorials/finance');
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it('lists modules and lessons with their read marks, and leads to the first unread lesson', async () => {
    await publish(course([20, 20, 20]));
    window.localStorage.setItem(READ_LESSONS_KEY, JSON.stringify(['finance/first/l1']));
    renderAt('/tutorials/finance');
    expect(await screen.findByRole('heading', { name: 'Money' })).toBeInTheDocument();
    expect(screen.getByText('Module 1')).toBeInTheDocument();
    expect(screen.getByText('Module 2')).toBeInTheDocument();
    expect(screen.getByText('1/3 read')).toBeInTheDocument();
    expect(screen.getAllByLabelText('Read')).toHaveLength(1);
    expect(screen.getByRole('link', { name: 'Continue reading' })).toHaveAttribute('href', '/tutorials/finance/first/l2');
    expect(screen.getByRole('link', { name: 'All tutorials' })).toHaveAttribute('href', '/tutorials');
  });

  it('says so for an unknown course', async () => {
    renderAt('/tutorials/astrology');
    expect(await screen.findByRole('heading', { name: 'No course at that address' })).toBeInTheDocument();
    expect(screen.getByText('The deep-dive courses are still being written track by track.')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Back to tutorials' })).toHaveAttribute('href', '/tutorials');
  });
});

describe('lesson page', () => {
  it('shows the lesson in full and marks it read, which "Continue reading" then follows', async () => {
    await publish(course([20, 25]));
    window.localStorage.setItem(READ_LESSONS_KEY, JSON.stringify(['finance/first/l1']));
    renderAt('/tutorials/finance/first/l2');
    expect(await screen.findByRole('heading', { name: 'Lesson 2', level: 1 })).toBeInTheDocument();
    expect(screen.getByText('Lesson 2 of 2')).toBeInTheDocument();
    expect(screen.getByText('25 min read')).toBeInTheDocument();
    expect(screen.getByText('After this lesson you can')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: /Lesson 1/ })).toHaveAttribute('href', '/tutorials/finance/first/l1');
    fireEvent.click(screen.getByRole('button', { name: 'Mark as read' }));
    expect(readLessonSet()).toEqual(new Set(['finance/first/l1', 'finance/first/l2']));
    fireEvent.click(screen.getByRole('button', { name: 'Read · mark unread' }));
    expect(readLessonSet()).toEqual(new Set(['finance/first/l1']));
    fireEvent.click(screen.getByRole('button', { name: 'Mark as read' }));
    // Every lesson read: the course leads back to its first lesson.
    fireEvent.click(screen.getByRole('link', { name: 'Money' }));
    expect(await screen.findByRole('link', { name: 'Continue reading' })).toHaveAttribute('href', '/tutorials/finance/first/l1');
  });

  it('says so for an unknown lesson, with the way back to its course', async () => {
    await publish(course([20]));
    renderAt('/tutorials/finance/first/nowhere');
    expect(await screen.findByRole('heading', { name: 'No lesson at that address' })).toBeInTheDocument();
    expect(screen.getByText('It may have been renamed while the course is being written.')).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole('link', { name: 'Back to the course' })).toHaveAttribute('href', '/tutorials/finance'));
  });

  it('shows a built-in lesson with its steps, callouts, cells and diagrams', async () => {
    renderAt('/tutorials/coding/foundations/the-sliding-window');
    expect(await screen.findByRole('heading', { name: 'The sliding window', level: 1 })).toBeInTheDocument();
    expect(screen.getByText('Patterns: sliding window, two pointers')).toBeInTheDocument();
    expect(screen.getByText(/Read first:/)).toHaveTextContent('Read first: Complexity, honestly');
    const toc = screen.getByRole('navigation', { name: 'In this lesson' });
    expect(
      within(toc)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual([
      'The fixed-size window',
      'The longest valid window',
      'At most k, and the counting trick',
      'The shortest valid window',
      'The hard classic: the minimum window containing every required character',
      'When the window does not apply',
      'The common mistakes, and why they fail',
      'What a strong answer sounds like',
      'Exercise',
    ]);
    expect(screen.getAllByText('Common mistake')).toHaveLength(2);
    expect(screen.getByText('What the interviewer is listening for')).toBeInTheDocument();
    expect(screen.getAllByTestId('code-cell')).toHaveLength(7);
    expect(document.querySelector('figure.tv-viz[data-viz="sliding-window"]')).not.toBeNull();
  });

  it('renders published lesson text through the sanitising renderer', async () => {
    const hostile = 'Plain words.\n\n<img src="x" onerror="window.__pwned = 1">\n\n<script>window.__pwned = 2</script>\n\n[link](javascript:alert(1))';
    const tracks = course([20]);
    tracks[0]!.modules[0]!.lessons[0]!.body = `${hostile}\n\n::: note\n<iframe src="https://example.com"></iframe> Careful.\n:::`;
    await publish(tracks);
    renderAt('/tutorials/finance/first/l1');
    expect(await screen.findByText('Plain words.')).toBeInTheDocument();
    await screen.findByText(/Careful\./);
    // The renderer itself, not its plain-text stand-in while it loads.
    await waitFor(() => expect(document.querySelector('.tv-md[data-loading]')).toBeNull());
    expect(document.querySelectorAll('.tv-md').length).toBeGreaterThan(1);
    expect(document.querySelector('[onerror]')).toBeNull();
    expect(document.querySelector('main script, article script')).toBeNull();
    expect(document.querySelector('article iframe')).toBeNull();
    expect(document.querySelector('a[href^="javascript:"]')).toBeNull();
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });

  it('sees read marks set in another window', async () => {
    await publish(course([20, 20]));
    renderAt('/tutorials/finance');
    expect(await screen.findByText('0/2 read')).toBeInTheDocument();
    window.localStorage.setItem(READ_LESSONS_KEY, JSON.stringify(['finance/first/l2']));
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: READ_LESSONS_KEY }));
    });
    expect(screen.getByText('1/2 read')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Continue reading' })).toHaveAttribute('href', '/tutorials/finance/first/l1');
  });

  it('counts unreadable read marks as none read', () => {
    window.localStorage.setItem(READ_LESSONS_KEY, '{"not":"a list"}');
    expect(readLessonSet().size).toBe(0);
    window.localStorage.setItem(READ_LESSONS_KEY, 'not json');
    expect(readLessonSet().size).toBe(0);
  });
});

describe('tutorials page', () => {
  it('shows the banner, the nine topics with their course marks, and the first course', async () => {
    renderAt('/tutorials');
    expect(await screen.findByRole('heading', { name: 'Interview school' })).toBeInTheDocument();
    expect(screen.getByText('Know the framework. Nail the answer.')).toBeInTheDocument();
    const tabs = within(screen.getByRole('tablist', { name: 'Interview types' })).getAllByRole('tab');
    expect(tabs.map((t) => t.textContent)).toEqual([
      'Behavioral (STAR)Course',
      'System DesignCourse',
      'CodingCourse',
      'Product ManagementCourse',
      'Engineering ManagerCourse',
      'Full-Loop / Final RoundCourse',
      'Consulting CaseCourse',
      'Finance & BankingCourse',
      'Data ScienceCourse',
    ]);
    expect(tabs[0]).toHaveAttribute('aria-selected', 'true');
    const behavioral = CURRICULUM.find((t) => t.track === 'behavioral')!;
    const card = screen.getByRole('region', { name: behavioral.title });
    expect(within(card).getByText('Deep-dive course')).toBeInTheDocument();
    expect(within(card).getByText('3 modules')).toBeInTheDocument();
    expect(within(card).getByText('10 lessons')).toBeInTheDocument();
    const minutes = behavioral.modules.flatMap((m) => m.lessons).reduce((s, l) => s + l.minutes, 0);
    expect(within(card).getByText(`${minutes} min of reading`)).toBeInTheDocument();
    expect(within(card).getByRole('link', { name: 'Start the course' })).toHaveAttribute('href', `/tutorials/${behavioral.modules[0]!.lessons[0]!.slug}`);
    expect(within(card).getByRole('link', { name: 'See all lessons' })).toHaveAttribute('href', '/tutorials/behavioral');
    expect(screen.getByRole('img', { name: /STAR/ })).toBeInTheDocument();
    expect(screen.getByText('The STAR shape: every strong behavioral answer follows this order.')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'One more from the question bank' })).toBeInTheDocument();
    expect(await screen.findByText('No verified example questions with a model answer yet for this topic.')).toBeInTheDocument();
  });

  it('marks only the topics a published course covers, selects the first of them, and shows the topic blocks', async () => {
    await publish(course([20]));
    renderAt('/tutorials');
    await waitFor(() => expect(screen.getByRole('tab', { name: 'Finance & BankingCourse' })).toHaveAttribute('aria-selected', 'true'));
    expect(screen.getByRole('tab', { name: 'Coding' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: 'Full-Loop / Final Round' }));
    expect(screen.getByText('Seven parts, four moves, and the four proof stories in the middle carry the weight.')).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'One more from the question bank' })).toBeNull();
    expect(screen.queryByText('Deep-dive course')).toBeNull();
  });
});

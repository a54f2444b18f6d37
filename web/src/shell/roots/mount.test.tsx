import { act } from '@testing-library/react';
import { useEffect, useLayoutEffect } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { FIRST_FRAME_MARK } from '../FirstFrameMark';
import { defineWindow } from './mount';

afterEach(() => {
  performance.clearMarks();
  document.body.innerHTML = '';
});

describe('mounting a window', () => {
  it('sets up before the first render and starts the rest once the page is in the document', async () => {
    const steps: string[] = [];
    const container = document.body.appendChild(document.createElement('div'));
    function Page() {
      steps.push('render');
      useLayoutEffect(() => void steps.push(`page in the document: ${container.textContent === 'page'}`), []);
      // The sign-in state hands its hooks to the features in a passive effect like this one.
      useEffect(() => void steps.push('page effect'), []);
      return <>page</>;
    }
    const window = defineWindow(() => <Page />, {
      beforeRender: () => steps.push('before render'),
      afterMount: () => steps.push(`started, page in the document: ${container.textContent === 'page'}`),
    });
    const root = await act(async () => window.mount(container, 'main'));
    expect(steps).toEqual([
      'before render',
      'render',
      // The start comes first in the tree, so its layout effect runs before the page's.
      'started, page in the document: true',
      'page in the document: true',
      'page effect',
    ]);
    await act(async () => root.unmount());
  });

  it('marks the end of the first frame that shows the page, once', async () => {
    const container = document.body.appendChild(document.createElement('div'));
    const root = await act(async () => defineWindow(() => <>page</>).mount(container, 'main'));
    await expect.poll(() => performance.getEntriesByName(FIRST_FRAME_MARK).length).toBe(1);
    await act(async () => root.render(<>again</>));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(performance.getEntriesByName(FIRST_FRAME_MARK)).toHaveLength(1);
    await act(async () => root.unmount());
  });
});

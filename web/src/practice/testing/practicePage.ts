// A page of the program for interview-practice tests: the data layer's test page (fresh modules,
// the device's storage, the real schema) with this feature's modules loaded over the same
// modules, so that their synced settings and conversations land in the page's database.
import { forgetClientInstances } from '../../backend/testing/fakeBackend';
import { newDevice, openPage, type OpenPageOptions, type TestPage } from '../../data/testing/page';

import type * as TemplateStore from '../templates/templateStore';
import type * as Results from '../results/results';
import type * as Persist from '../session/persist';
import type * as Bank from '../bank/bankQueries';
import type * as Reference from '../coaching/reference';

export interface PracticePage extends TestPage {
  templates: typeof TemplateStore;
  results: typeof Results;
  persist: typeof Persist;
  bank: typeof Bank;
  reference: typeof Reference;
  // Waits until every synced-setting mirror this page started is written.
  settled(): Promise<void>;
}

let serial = 0;

export async function openPracticePage(options: Partial<OpenPageOptions> = {}): Promise<PracticePage> {
  forgetClientInstances();
  const page = await openPage({ device: options.device ?? newDevice(`practice-${++serial}`), ...options });
  const templates = await import('../templates/templateStore');
  const results = await import('../results/results');
  const persist = await import('../session/persist');
  const bank = await import('../bank/bankQueries');
  const reference = await import('../coaching/reference');
  return Object.assign(page, {
    templates,
    results,
    persist,
    bank,
    reference,
    async settled() {
      // The mirrors run on the page's write lock once the database is open: a turn of the event
      // loop, then one more pass through the lock, waits for every one started before.
      for (let i = 0; i < 3; i++) {
        await new Promise((r) => setTimeout(r, 0));
        await page.data.withWriteLock(async () => {});
      }
    },
  });
}

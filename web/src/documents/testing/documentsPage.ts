// A page of the program for document-memory tests: the data layer's test page (fresh modules, the
// device's storage, the real schema) with this feature's modules loaded over the same modules, the
// outside services pointed at loopback stand-ins.
import { forgetClientInstances, MemoryStorage } from '../../backend/testing/fakeBackend';
import { openPage, type OpenPageOptions, type TestPage } from '../../data/testing/page';

import type * as Bodies from '../bodies';
import type * as Ingest from '../ingest';
import type * as Store from '../memoryStore';
import type * as Research from '../research';
import type * as Retrieval from '../retrieval';

export interface DocumentsPage extends TestPage {
  bodies: typeof Bodies;
  ingest: typeof Ingest;
  store: typeof Store;
  retrieval: typeof Retrieval;
  research: typeof Research;
  // The secure storage of this page.
  keychain: Map<string, string>;
}

export interface Services {
  openaiUrl?: string;
  firecrawlUrl?: string;
  rawFilesUrl?: string;
}

export async function openDocumentsPage(options: OpenPageOptions & { services?: Services; files?: Record<string, string> }): Promise<DocumentsPage> {
  forgetClientInstances();
  const page = await openPage(options);
  const keychain = new Map<string, string>();
  page.api
    .handle('get_service_settings', () => ({
      openaiUrl: options.services?.openaiUrl ?? '',
      firecrawlUrl: options.services?.firecrawlUrl ?? '',
      rawFilesUrl: options.services?.rawFilesUrl ?? '',
      reviewSites: ['glassdoor.com', 'teamblind.com', 'levels.fyi'],
    }))
    .handle('read_file_text', ({ path }) => {
      const text = options.files?.[path];
      if (text === undefined) throw `File does not exist: ${path}`;
      return text;
    })
    .handle('plugin:keychain|get_item', ({ key }) => keychain.get(key) ?? null)
    .handle('plugin:keychain|save_item', ({ key, password }) => {
      keychain.set(key, password);
      return null;
    })
    .handle('plugin:keychain|remove_item', ({ key }) => {
      keychain.delete(key);
      return null;
    });
  const bodies = await import('../bodies');
  const ingest = await import('../ingest');
  const store = await import('../memoryStore');
  const retrieval = await import('../retrieval');
  const research = await import('../research');
  return Object.assign(page, { bodies, ingest, store, retrieval, research, keychain });
}

// Local storage that holds at most `limit` characters (keys and values), as the web view's does,
// and refuses a write past it with the same error.
export class LimitedStorage extends MemoryStorage {
  constructor(private readonly limit: number) {
    super();
  }
  override setItem(key: string, value: string): void {
    let used = 0;
    for (let i = 0; i < this.length; i++) {
      const k = this.key(i)!;
      if (k !== key) used += k.length + (this.getItem(k) ?? '').length;
    }
    if (used + key.length + String(value).length > this.limit) {
      throw new DOMException("Failed to execute 'setItem' on 'Storage': Setting the value exceeded the quota.", 'QuotaExceededError');
    }
    super.setItem(key, value);
  }
}

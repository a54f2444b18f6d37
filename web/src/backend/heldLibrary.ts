// The client library in the importing page's entry, for a window that shows nothing before the
// session is read: its chunk then arrives with the entry instead of being asked for after it.
import { createClient } from '@supabase/supabase-js';
import { holdLibrary } from './client';

export function holdBackendLibrary(): void {
  holdLibrary({ createClient });
}

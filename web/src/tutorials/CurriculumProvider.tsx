// The curriculum the tutorial pages show: the built-in copy, replaced by the published one
// when the hosted backend has one that validates.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { preloadCodeEditor } from '../ui';
import { BUILT_IN_VIZ_CSS, CURRICULUM } from './builtInCurriculum';
import { curriculumSource } from './curriculumSource';
import { buildLookups, loadPublished, problemNote, readDigest } from './published';
import type { Track } from './pipeline/types';
import { CurriculumContext, type CurriculumState } from './useCurriculum';

interface Shown {
  tracks: readonly Track[];
  vizCss: string;
  source: 'built-in' | 'published';
  publishedAt: string | null;
  problem: string | null;
}

const PRELOAD_EDITOR_AFTER_MS = 300;

const BUILT_IN: Shown = { tracks: CURRICULUM, vizCss: BUILT_IN_VIZ_CSS, source: 'built-in', publishedAt: null, problem: null };

// The diagrams' style sheet of the shown curriculum, in the document while the provider lives;
// put in before the page is painted, so a diagram is never drawn without its styles.
function useVizStyleSheet(css: string) {
  useLayoutEffect(() => {
    if (!css) return;
    const style = document.createElement('style');
    style.setAttribute('data-tv-curriculum', '');
    style.textContent = css;
    document.head.appendChild(style);
    return () => style.remove();
  }, [css]);
}

export function CurriculumProvider({ children }: { children: ReactNode }) {
  const [shown, setShown] = useState<Shown>(BUILT_IN);
  const [checking, setChecking] = useState(true);
  // The version digest of the last load, whatever its outcome; null when it could not be read.
  const digest = useRef<string | null>(null);
  const loading = useRef<Promise<void> | null>(null);
  const alive = useRef(true);

  const refresh = useCallback((): Promise<void> => {
    if (loading.current) return loading.current;
    const run = (async () => {
      setChecking(true);
      const source = curriculumSource();
      const outcome = await loadPublished(source);
      // Remembered after every load, so a page opened before the first publication (or while
      // the views failed, or with an invalid one) still notices the next publication.
      const version = await readDigest(source);
      if (!alive.current) return;
      digest.current = version;
      if (outcome.kind === 'published') {
        setShown({ tracks: outcome.tracks, vizCss: outcome.vizCss, source: 'published', publishedAt: outcome.publishedAt, problem: null });
      } else if (outcome.kind === 'invalid') {
        console.error('[curriculum] published content is invalid', outcome.problems);
        setShown({ ...BUILT_IN, problem: problemNote(outcome.problems) });
      } else {
        setShown(BUILT_IN);
      }
      setChecking(false);
    })().finally(() => {
      loading.current = null;
    });
    loading.current = run;
    return run;
  }, []);

  useEffect(() => {
    alive.current = true;
    // Lessons show their code in the bundled editor: its engine loads once the first check is
    // done and its page is on screen, so the first lesson opened does not wait for it.
    let preload = 0;
    void refresh().then(() => {
      if (alive.current) preload = window.setTimeout(() => void preloadCodeEditor(), PRELOAD_EDITOR_AFTER_MS);
    });
    const onFocus = async () => {
      if (loading.current) return;
      const current = await readDigest(curriculumSource());
      if (!alive.current || current === null || current === '') return;
      if (current !== digest.current) void refresh();
    };
    window.addEventListener('focus', onFocus);
    return () => {
      alive.current = false;
      window.clearTimeout(preload);
      window.removeEventListener('focus', onFocus);
    };
  }, [refresh]);

  useVizStyleSheet(shown.vizCss);

  const value = useMemo<CurriculumState>(
    () => ({ ...buildLookups(shown.tracks), tracks: shown.tracks, source: shown.source, checking, publishedAt: shown.publishedAt, problem: shown.problem, refresh }),
    [shown, checking, refresh],
  );
  return <CurriculumContext.Provider value={value}>{children}</CurriculumContext.Provider>;
}

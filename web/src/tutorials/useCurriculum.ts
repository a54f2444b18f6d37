import { createContext, useContext } from 'react';
import type { CurriculumLookups } from './published';
import type { Track } from './pipeline/types';

export interface CurriculumState extends CurriculumLookups {
  tracks: readonly Track[];
  source: 'built-in' | 'published';
  checking: boolean;
  publishedAt: string | null;
  problem: string | null;
  refresh: () => Promise<void>;
}

export const CurriculumContext = createContext<CurriculumState | null>(null);

export function useCurriculum(): CurriculumState {
  const value = useContext(CurriculumContext);
  if (!value) throw new Error('useCurriculum needs a CurriculumProvider');
  return value;
}

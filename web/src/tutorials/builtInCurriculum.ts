// The curriculum shipped with the program, checked and rendered when it was built.
import builtIn from 'virtual:tavelin-curriculum';
import type { Track } from './pipeline/types';

export const CURRICULUM: readonly Track[] = builtIn.tracks as Track[];
export const BUILT_IN_VIZ_CSS: string = builtIn.vizCss;

// A review, interview or meeting, with its evidence looked up in the given transcript lines.
import { useMemo } from 'react';
import { EvidenceContext } from './Evidence';
import { InterviewScorecardView } from './InterviewScorecardView';
import { MeetingScorecardView } from './MeetingScorecardView';
import type { TranscriptLine } from './transcript';
import type { Scorecard as ScorecardRecord } from './types';

export function Scorecard({
  scorecard,
  lines,
  onJumpToTranscript,
}: {
  scorecard: ScorecardRecord;
  lines: readonly TranscriptLine[];
  onJumpToTranscript?: (messageId: string) => void;
}) {
  const source = useMemo(() => ({ lines, onJumpToTranscript }), [lines, onJumpToTranscript]);
  return (
    <EvidenceContext.Provider value={source}>
      {scorecard.kind === 'interview' ? <InterviewScorecardView scorecard={scorecard} /> : <MeetingScorecardView scorecard={scorecard} />}
    </EvidenceContext.Provider>
  );
}

// What end-to-end tests and benchmarks reach of the recaps under WebDriver.
export { buildScorecardTranscript, canGrade } from './scorecard/transcript';
export { chunkTranscriptLines } from './scorecard/digest';
export { matchEvidence } from './scorecard/evidence';
export { readAllScorecards, storeScorecards, writeScorecard } from './scorecard/store';
export { scorecardToMarkdown } from './scorecard/markdown';
export { filterConversations } from './list/recapsList';
export { parseDocBlocks, blockMatches, readReferencePins } from '../reference';

// Where a question is answered, by its kind: a coding question in the code workbench, a
// system-design question on the design canvas, every other question in the behavioural
// workbench (spoken or typed, with the answer coach). A workbench reports its draft as it
// changes; code and designs are checked through `onCheck`, and their grade comes back on the
// question's turn.
import { CodingBench } from './CodingBench';
import { DesignBench } from './DesignBench';
import { SpokenBench } from './SpokenBench';
import type { WorkbenchProps } from './workbenchProps';

export function Workbench(props: WorkbenchProps) {
  // Each question opens its own workbench, started from its draft or its turn.
  if (props.kind === 'coding') return <CodingBench key={props.questionIndex} {...props} />;
  if (props.kind === 'system_design') return <DesignBench key={props.questionIndex} {...props} />;
  return <SpokenBench key={props.questionIndex} {...props} />;
}

// Where a system-design question is answered: the question, the guide and the feedback on the
// left, the whiteboard on the right. Check sends the drawing (its text inventory, its scene and
// a PNG of it) to the session, which grades it and hands the verdict back.
import { lazy, Suspense, useEffect, useMemo, useRef, useState } from 'react';
import { Button, Spinner } from '../../ui';
import { FrameQuestion, WorkbenchFrame, type FrameTab } from '../frame/WorkbenchFrame';
import { summarizeCanvasElements } from './canvasSummary';
import { DesignFeedback } from './DesignFeedback';
import { DesignGuide } from './DesignGuide';
import { blobToBase64, EMPTY_SCENE_JSON, type DesignDraft, type DesignSubmission } from './designAnswer';
import type { DesignCanvasHandle } from './designCanvasTypes';
import { downloadDesignPng } from './download';
import { answerAfterGrade, resolveGuideMarkdown } from './guide';
import { useDesignCanvas } from './useDesignCanvas';
import type { DesignVerdict } from './verdict';
import styles from './design.module.css';

const DesignCanvas = lazy(() => import('./DesignCanvas'));

export interface SystemDesignWorkbenchProps {
  question: string;
  // The question's prepared answer (the template's model answer for it), if any.
  guideMarkdown?: string;
  problemKey: number | string;
  initialSceneJson?: string;
  disabled?: boolean;
  // The session is grading.
  busy?: boolean;
  onSubmit: (submission: DesignSubmission) => void;
  feedback?: DesignVerdict | null;
  onDraft?: (draft: DesignDraft | null) => void;
}

type Tab = 'problem' | 'tips' | 'feedback';

// The submission of what is drawn now. An export that fails leaves the picture out.
export async function buildDesignSubmission(canvas: DesignCanvasHandle | null): Promise<DesignSubmission> {
  const live = canvas?.liveElements() ?? [];
  const { elementSummary, notesAndComments } = summarizeCanvasElements(live);
  let imageBase64: string | null = null;
  if (canvas && live.length > 0) {
    try {
      const png = await canvas.exportPng();
      imageBase64 = png ? await blobToBase64(png) : null;
    } catch (error) {
      console.error('Failed to export design PNG:', error);
    }
  }
  return { imageBase64, elementSummary, notesAndComments, sceneJson: canvas ? canvas.sceneJson() : EMPTY_SCENE_JSON };
}

export function SystemDesignWorkbench(props: SystemDesignWorkbenchProps) {
  const { problemKey } = props;
  // Another question starts over: a fresh panel and a fresh canvas (or the stored draft's).
  return <DesignWorkbenchFor key={String(problemKey)} {...props} />;
}

function DesignWorkbenchFor({
  question,
  guideMarkdown,
  initialSceneJson,
  disabled = false,
  busy = false,
  onSubmit,
  feedback = null,
  onDraft,
}: SystemDesignWorkbenchProps) {
  const [tab, setTab] = useState<Tab>('problem');
  const [exporting, setExporting] = useState(false);
  const { canvas, shapes, onReady, onElementsChange } = useDesignCanvas(onDraft);
  const guide = useMemo(() => resolveGuideMarkdown(guideMarkdown), [guideMarkdown]);
  const answer = useMemo(() => (feedback ? answerAfterGrade(feedback.modelAnswer, guideMarkdown) : ''), [feedback, guideMarkdown]);

  // A new verdict opens its tab.
  const seenVerdict = useRef(feedback);
  useEffect(() => {
    if (feedback && feedback !== seenVerdict.current) setTab('feedback');
    seenVerdict.current = feedback;
  }, [feedback]);

  const addDiagram = (mermaid: string) => {
    void canvas?.insertMermaid(mermaid);
  };

  const check = async () => {
    setExporting(true);
    try {
      onSubmit(await buildDesignSubmission(canvas));
    } finally {
      setExporting(false);
    }
  };

  const checkLabel = exporting ? 'Exporting…' : busy ? 'Checking…' : feedback ? 'Re-check' : 'Check';
  const tabs: FrameTab<Tab>[] = [
    { id: 'problem', label: 'Problem', content: <FrameQuestion text={question} testId="design-question" /> },
    { id: 'tips', label: 'Tips & answer', content: <DesignGuide guide={guide} onAddDiagram={addDiagram} /> },
  ];
  if (feedback) tabs.push({ id: 'feedback', label: 'Feedback', content: <DesignFeedback verdict={feedback} answer={answer} onAddDiagram={addDiagram} /> });

  return (
    <WorkbenchFrame tabs={tabs} tab={tab} onTabChange={setTab} fill>
      <section className={styles.canvasSide} aria-label="Your design canvas">
        <div className={styles.canvasBar}>
          <h3 className={styles.cardTitle}>Your design canvas</h3>
          <span className={styles.muted} data-testid="design-shapes">
            {shapes} shapes
          </span>
          <span className={styles.spacer} />
          <Button size="sm" variant="ghost" disabled={disabled} onClick={() => void downloadDesignPng(canvas)}>
            Download PNG
          </Button>
          <Button size="sm" variant="primary" disabled={disabled || busy || exporting} onClick={() => void check()} data-testid="design-check">
            {checkLabel}
          </Button>
        </div>
        <Suspense
          fallback={
            <div className={styles.canvasLoading}>
              <Spinner />
            </div>
          }
        >
          <DesignCanvas initialSceneJson={initialSceneJson} onReady={onReady} onElementsChange={onElementsChange} />
        </Suspense>
      </section>
    </WorkbenchFrame>
  );
}

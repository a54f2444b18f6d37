// The whiteboard itself, a chunk of its own: the drawing canvas with its fonts, its picture
// export and the Mermaid converter load only when a design question opens.
import './excalidrawAssets';
import {
  CaptureUpdateAction,
  Excalidraw,
  MainMenu,
  WelcomeScreen,
  convertToExcalidrawElements,
  exportToBlob,
  getSceneVersion,
  serializeAsJSON,
} from '@excalidraw/excalidraw';
import '@excalidraw/excalidraw/index.css';
import type { ExcalidrawElement } from '@excalidraw/excalidraw/element/types';
import type { AppState, BinaryFiles, ExcalidrawImperativeAPI, ExcalidrawInitialDataState } from '@excalidraw/excalidraw/types';
import { parseMermaidToExcalidraw } from '@excalidraw/mermaid-to-excalidraw';
import { useEffect, useLayoutEffect, useMemo, useRef } from 'react';
import { centerElementsAt, isLive, viewportCenter } from './canvasSummary';
import type { DesignCanvasHandle, DesignCanvasProps } from './designCanvasTypes';
import { buildSceneJson, EMPTY_SCENE_JSON, type SceneBackground } from './designAnswer';
import { mermaidSource } from './guide';
import styles from './design.module.css';

export const CANVAS_WELCOME = 'Sketch your architecture: boxes for services, arrows for data flow.';
const EXPORT_PADDING = 24;
const FIT_ZOOM = 0.85;

function pageTheme(): 'light' | 'dark' {
  return document.documentElement.classList.contains('dark') ? 'dark' : 'light';
}

// A stored draft's scene, or nothing when it does not read as one.
function initialScene(sceneJson: string | undefined): ExcalidrawInitialDataState {
  const base: ExcalidrawInitialDataState = { appState: { theme: pageTheme() } };
  if (!sceneJson || sceneJson === EMPTY_SCENE_JSON) return base;
  try {
    const scene = JSON.parse(sceneJson) as { elements?: unknown; appState?: Partial<AppState>; files?: BinaryFiles };
    if (!Array.isArray(scene.elements)) return base;
    return {
      elements: scene.elements as ExcalidrawElement[],
      appState: {
        ...base.appState,
        ...(typeof scene.appState?.viewBackgroundColor === 'string' ? { viewBackgroundColor: scene.appState.viewBackgroundColor } : {}),
        ...(typeof scene.appState?.gridSize === 'number' ? { gridSize: scene.appState.gridSize } : {}),
      },
      files: scene.files ?? {},
      scrollToContent: true,
    };
  } catch {
    return base;
  }
}

function serializeScene(elements: readonly ExcalidrawElement[], background: SceneBackground): string {
  return serializeAsJSON(elements, background as Partial<AppState>, {}, 'local');
}

export default function DesignCanvas({ initialSceneJson, onReady, onElementsChange }: DesignCanvasProps) {
  const lastVersion = useRef(-1);
  // The first scene only: later drafts come from this canvas itself.
  const initialData = useMemo(() => initialScene(initialSceneJson), []); // eslint-disable-line react-hooks/exhaustive-deps
  const onReadyRef = useRef(onReady);
  const onChangeRef = useRef(onElementsChange);
  useLayoutEffect(() => {
    onReadyRef.current = onReady;
    onChangeRef.current = onElementsChange;
  });

  useEffect(() => () => onReadyRef.current(null), []);

  const handle = (excalidraw: ExcalidrawImperativeAPI): DesignCanvasHandle => ({
    liveElements: () => excalidraw.getSceneElements().filter(isLive),
    sceneJson: () => {
      const state = excalidraw.getAppState();
      return buildSceneJson(excalidraw.getSceneElements(), { viewBackgroundColor: state.viewBackgroundColor, gridSize: state.gridSize }, serializeScene);
    },
    async exportPng() {
      const elements = excalidraw.getSceneElements().filter(isLive);
      if (elements.length === 0) return null;
      const state = excalidraw.getAppState();
      return exportToBlob({
        elements,
        appState: { ...state, exportBackground: true, exportWithDarkMode: state.theme === 'dark' },
        files: excalidraw.getFiles(),
        mimeType: 'image/png',
        exportPadding: EXPORT_PADDING,
      });
    },
    async insertMermaid(text) {
      try {
        const { elements: skeletons, files } = await parseMermaidToExcalidraw(mermaidSource(text));
        const converted = convertToExcalidrawElements(skeletons, { regenerateIds: true });
        if (converted.length === 0) return false;
        const placed = centerElementsAt(converted, viewportCenter(excalidraw.getAppState()));
        if (files) excalidraw.addFiles(Object.values(files));
        excalidraw.updateScene({
          elements: [...excalidraw.getSceneElementsIncludingDeleted(), ...placed],
          captureUpdate: CaptureUpdateAction.IMMEDIATELY,
        });
        excalidraw.scrollToContent(placed, { fitToViewport: true, viewportZoomFactor: FIT_ZOOM });
        return true;
      } catch (error) {
        console.error('Failed to insert mermaid diagram into canvas:', error);
        return false;
      }
    },
  });

  return (
    <div className={styles.canvasHost} data-testid="design-canvas">
      <Excalidraw
        initialData={initialData}
        excalidrawAPI={(excalidraw) => {
          onReadyRef.current(handle(excalidraw));
        }}
        onChange={(elements) => {
          // Moving the view or selecting changes nothing that is drawn.
          const version = getSceneVersion(elements);
          if (version === lastVersion.current) return;
          lastVersion.current = version;
          onChangeRef.current(elements.filter(isLive));
        }}
        UIOptions={{
          canvasActions: {
            loadScene: false,
            export: false,
            saveAsImage: false,
            saveToActiveFile: false,
            clearCanvas: true,
            changeViewBackgroundColor: true,
            toggleTheme: true,
          },
        }}
      >
        <MainMenu>
          <MainMenu.DefaultItems.ChangeCanvasBackground />
          <MainMenu.DefaultItems.ToggleTheme />
          <MainMenu.DefaultItems.ClearCanvas />
        </MainMenu>
        <WelcomeScreen>
          <WelcomeScreen.Center>
            <WelcomeScreen.Center.Heading>{CANVAS_WELCOME}</WelcomeScreen.Center.Heading>
          </WelcomeScreen.Center>
        </WelcomeScreen>
      </Excalidraw>
    </div>
  );
}

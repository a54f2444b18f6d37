// Shared building blocks of every page: primitives, layout pieces, hooks, toasts, Markdown and the editors.
// Features import from here only, never from the files inside.
export { Button } from './primitives/Button';
export { Spinner } from './primitives/Spinner';
export { ImageFileChooser } from './primitives/ImageFileChooser';
export { readFileAsDataUrl, readImageFiles } from './primitives/images';
export { Dialog, Menu, Popover, Switch, Tooltip, TooltipProvider } from './primitives/overlays';
export { OverlayTooltip } from './primitives/OverlayTooltip';
export { PageLayout, SCROLL_AREA_ATTRIBUTE } from './layout/PageLayout';
export { AlertBanner, Empty } from './layout/AlertBanner';
export { ErrorBoundary } from './layout/ErrorBoundary';
export { Highlight } from './Highlight';
export { copyToClipboard } from './clipboard/copyToClipboard';
export { toast, TOAST_EVENT, type ToastRecord } from './toast/toast';
export { Toaster } from './toast/Toaster';
export { useBridgeEvent } from './hooks/useBridgeEvent';
export { useDarkTheme } from './hooks/useDarkTheme';
export { soundServerProblem } from './audio/soundServer';
export { SoundServerNotice } from './audio/SoundServerNotice';
export { useStorageChange, useWindowEvent } from './hooks/useWindowEvent';
export { Markdown, preloadMarkdown } from './markdown/Markdown';
export { sanitizeMermaidSource } from './markdown/mermaidRepair';
export { RichTextEditor } from './editor/LazyRichTextEditor';
export { CodeEditor, preloadCodeEditor } from './editor/CodeEditor';
export type { CodeEditorControl, CodeEditorProps } from './editor/props';

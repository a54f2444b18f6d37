// Shared building blocks of every page: primitives, layout pieces, hooks, toasts, placeholders.
// Features import from here only, never from the files inside.
export { Button, type ButtonProps } from './primitives/Button';
export { Spinner } from './primitives/Spinner';
export { ImageFileChooser, type ImageFileChooserProps } from './primitives/ImageFileChooser';
export { Dialog, Menu, Popover, Switch, Tooltip, TooltipProvider, type MenuItem } from './primitives/overlays';
export { PlaceholderPage } from './PlaceholderPage';
export { Header, PageLayout, SCROLL_AREA_ATTRIBUTE, type HeaderProps } from './layout/PageLayout';
export { AlertBanner, Empty, type AlertVariant } from './layout/AlertBanner';
export { Highlight } from './Highlight';
export { highlightSegments, queryWords, type Segment } from './highlight';
export { toast, TOAST_EVENT, type ToastOptions, type ToastRecord, type ToastVariant } from './toast/toast';
export { Toaster } from './toast/Toaster';
export { useBridgeEvent } from './hooks/useBridgeEvent';
export { useDarkTheme } from './hooks/useDarkTheme';
export { SOUND_SERVER_TEXT, SOUND_SERVER_UNREACHABLE, soundServerProblem } from './audio/soundServer';
export { SoundServerNotice } from './audio/SoundServerNotice';
export { useStorageChange, useWindowEvent } from './hooks/useWindowEvent';
export { Markdown, preloadMarkdown, type MarkdownProps } from './markdown/Markdown';
export { normalizeMath, MATH_MACRO } from './markdown/normalizeMath';
export { sanitizeMermaidInMarkdown, sanitizeMermaidSource, NEEDS_QUOTES } from './markdown/mermaidRepair';
export { linkifyCitations, type Citation } from './markdown/citations';
export { mdToHtml, htmlToMd } from './markdown/converters';
export { CitationLink } from './markdown/CitationLink';
export { QuietMermaidError } from './markdown/QuietMermaidError';
export { MermaidLightbox } from './markdown/MermaidLightbox';
export { RichTextEditor } from './editor/LazyRichTextEditor';
export type { RichTextEditorProps } from './editor/RichTextEditor';
export { CodeEditor, preloadCodeEditor, type CodeEditorControl, type CodeEditorProps } from './editor/CodeEditor';

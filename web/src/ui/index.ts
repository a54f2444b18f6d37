// Shared building blocks of every page: primitives, layout pieces, hooks, toasts, placeholders.
// Features import from here only, never from the files inside.
export { Button, type ButtonProps } from './primitives/Button';
export { Spinner } from './primitives/Spinner';
export { Dialog, Menu, Popover, Switch, Tooltip, TooltipProvider, type MenuItem } from './primitives/overlays';
export { PlaceholderPage } from './PlaceholderPage';
export { Header, PageLayout, type HeaderProps } from './layout/PageLayout';
export { AlertBanner, Empty, type AlertVariant } from './layout/AlertBanner';
export { Highlight } from './Highlight';
export { highlightSegments, queryWords, type Segment } from './highlight';
export { toast, TOAST_EVENT, type ToastOptions, type ToastRecord, type ToastVariant } from './toast/toast';
export { Toaster } from './toast/Toaster';
export { useBridgeEvent } from './hooks/useBridgeEvent';
export { useStorageChange, useWindowEvent } from './hooks/useWindowEvent';

// Shared building blocks of every page: primitives, hooks, placeholders. Features import from
// here only, never from the files inside.
export { Button, type ButtonProps } from './primitives/Button';
export { Spinner } from './primitives/Spinner';
export { Dialog, Menu, Popover, Switch, Tooltip, TooltipProvider, type MenuItem } from './primitives/overlays';
export { PlaceholderPage } from './PlaceholderPage';
export { useBridgeEvent } from './hooks/useBridgeEvent';
export { useStorageChange, useWindowEvent } from './hooks/useWindowEvent';

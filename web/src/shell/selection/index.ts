// The page of a region-selection window.
export { Overlay } from './SelectionPage';

// The overlay bar (the page of "main"), its level meter, and the geometry the region selection
// shares with it.
export { App } from './App';
export { AudioVisualizer } from './AudioVisualizer';
export { selectionToCoords, spanBox, type Box } from './geometry';

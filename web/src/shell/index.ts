// The top of the interface: it starts the root of the window the page runs in. The shell composes
// the features and nothing imports it but the page's entry.
export { startWindow } from './start';

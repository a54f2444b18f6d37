// The application settings' provider every routed root mounts, and the program's version.
export { AppProvider } from './AppProvider';
export { useVersion } from './useVersion';

// The theme: light, dark or the system's, and the overlay's transparency.
export { ThemeProvider, useTheme } from './ThemeProvider';
export { effectiveDark, type ThemeChoice } from './themeMath';

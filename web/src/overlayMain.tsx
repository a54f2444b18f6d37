import './ui/tokens.css';
import './ui/base.css';
import { startOverlayWindow } from './shell';

// The overlay bar's window loads this page: it holds the bar's root and nothing of the others.
const container = document.getElementById('root');
if (container) startOverlayWindow(container);

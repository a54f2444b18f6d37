import './ui/tokens.css';
import './ui/base.css';
import { startDashboardWindow } from './shell';

// The dashboard window loads this page: it holds the frame's root and nothing of the others.
const container = document.getElementById('root');
if (container) startDashboardWindow(container);

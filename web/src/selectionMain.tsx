import './ui/tokens.css';
import './ui/base.css';
import { startSelectionWindow } from './shell';

// A region-selection window loads this page: the selection page alone.
const container = document.getElementById('root');
if (container) startSelectionWindow(container);

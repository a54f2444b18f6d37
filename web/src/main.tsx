import './ui/tokens.css';
import './ui/base.css';
import { startWindow } from './shell';

// Every window loads this page; its label decides what it shows.
const container = document.getElementById('root');
if (container) void startWindow(container);

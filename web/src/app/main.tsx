import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { currentWindowLabel } from '../bridge';
import { pageForLabel } from '../core/windowPage';
import { FirstFrameMark } from './FirstFrameMark';
import { RoutedApp } from './RoutedApp';
import { SelectionPage } from './selection/SelectionPage';
import './styles.css';

// Every window loads this page; its label decides what it shows.
const label = currentWindowLabel();
const root = createRoot(document.getElementById('root')!);

if (pageForLabel(label) === 'selection') {
  root.render(
    <>
      <SelectionPage label={label!} />
      <FirstFrameMark />
    </>,
  );
} else {
  root.render(
    <StrictMode>
      <RoutedApp />
      <FirstFrameMark />
    </StrictMode>,
  );
}

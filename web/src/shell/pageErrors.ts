// Uncaught page errors and unhandled rejections go to the program's log, so a failure in a
// window nobody is watching still leaves a trace. Reporting never throws and never recurses.
import { errorText, invoke, isDesktopShell } from '../bridge';

let installed = false;

export function reportPageError(kind: 'error' | 'unhandledrejection', message: string, source?: string): void {
  if (!isDesktopShell()) return;
  invoke('log_page_error', { kind, message: message.slice(0, 4000), source }).catch(() => {
    // The log is the last resort; there is nowhere further to report to.
  });
}

export function installPageErrorReporting(target: Window = window): void {
  if (installed) return;
  installed = true;
  target.addEventListener('error', (e) => {
    const where = e.filename ? `${e.filename}:${e.lineno}:${e.colno}` : undefined;
    reportPageError('error', e.error !== undefined ? errorText(e.error, { stack: true }) : e.message, where);
  });
  target.addEventListener('unhandledrejection', (e) => {
    reportPageError('unhandledrejection', errorText(e.reason, { stack: true }));
  });
}

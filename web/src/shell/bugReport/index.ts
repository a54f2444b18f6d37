// Bug reports: the state every routed root provides and the bar that captures the screen for a
// report. The report page itself loads as a page of its own (routePages.ts).
export { BugReportProvider, useBugReport } from './BugReportProvider';
export { BugReportCaptureBar } from './BugReportCaptureBar';

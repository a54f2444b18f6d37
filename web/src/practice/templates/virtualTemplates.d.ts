// The built-in interview templates, checked and assembled at build time (vite/contentPlugin.js
// with builtInContent.ts), as `InterviewTemplate` records.
declare module 'virtual:tavelin-interview-templates' {
  const templates: unknown;
  export default templates;
}

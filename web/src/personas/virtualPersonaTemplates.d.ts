// The built-in persona templates, checked and assembled at build time (vite/contentPlugin.js
// with templateContent.ts), as `PersonaTemplate` records.
declare module 'virtual:tavelin-persona-templates' {
  const templates: unknown;
  export default templates;
}

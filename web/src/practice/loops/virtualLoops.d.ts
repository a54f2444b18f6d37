// The loops' content, checked and assembled at build time (vite/contentPlugin.js with
// loopContent.ts); its shape is loopContent.ts's `LoopContent`.
declare module 'virtual:tavelin-loops' {
  const content: unknown;
  export default content;
}

// The built-in curriculum, assembled at build time (vite/curriculumPlugin.js); the tracks are
// the pipeline's `Track` records.
declare module 'virtual:tavelin-curriculum' {
  const curriculum: { tracks: unknown[]; vizCss: string };
  export default curriculum;
}

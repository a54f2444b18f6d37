// The built-in curriculum, assembled at build time (vite/curriculumPlugin.ts).
declare module 'virtual:tavelin-curriculum' {
  const curriculum: { tracks: import('./pipeline/types').Track[]; vizCss: string };
  export default curriculum;
}

// The drawing canvas loads its fonts at run time from the address the page names. They are
// files of the program (the build copies them, vite/excalidrawPlugin.js), so a drawing never
// reaches the network; left unset, the canvas would ask a public CDN.
declare global {
  // Set by the build: where the fonts are served.
  const __EXCALIDRAW_ASSET_PATH__: string;
  interface Window {
    EXCALIDRAW_ASSET_PATH?: string | string[];
  }
}

window.EXCALIDRAW_ASSET_PATH = __EXCALIDRAW_ASSET_PATH__;

export {};

export interface ContentFolder {
  // The virtual module the folder is served as.
  id: string;
  label: string;
  dir: string;
  // The module whose `assemble(files)` checks and puts the folder together.
  checker: string;
}

export const CONTENT: readonly ContentFolder[];

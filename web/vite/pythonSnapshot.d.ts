export const PYTHON_SNAPSHOT_FILE: string;
export function makePythonSnapshot(pyodideDir: string): Promise<Uint8Array>;

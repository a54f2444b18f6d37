// Image files chosen or pasted by the user, read as data URLs.

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error('Failed to read file'));
    reader.readAsDataURL(file);
  });
}

// The images among `files`, read in order; one that cannot be read is left out (and logged).
export async function readImageFiles(files: readonly File[]): Promise<string[]> {
  const out: string[] = [];
  for (const file of files) {
    if (!file.type.startsWith('image/')) continue;
    try {
      out.push(await readFileAsDataUrl(file));
    } catch (error) {
      console.error('Failed to process file:', error);
    }
  }
  return out;
}

// The files attached to the next question of a chat about a stored conversation: chosen, pasted
// or captured, at most MAX_FILES, images only from the chooser and the clipboard.
import { useCallback, useRef, useState, type ClipboardEvent } from 'react';
import type { AttachedFile } from '../../data';
import { readFileAsDataUrl } from '../../ui';

export const MAX_FILES = 6;

export type Attachment = AttachedFile;

let attachmentSerial = 0;

// An attachment id: the time in ms, made unique within the page, so two files read in the same
// millisecond are two attachments (removing one leaves the other).
export function attachmentId(ms = Date.now()): string {
  attachmentSerial += 1;
  return `${ms}-${attachmentSerial}`;
}

// How many of `chosen` files fit beside `present` attachments.
export function roomFor(present: number, chosen: number): number {
  return Math.max(0, Math.min(chosen, MAX_FILES - present));
}

export function useChatAttachments() {
  const [attachedFiles, setAttachedFiles] = useState<Attachment[]>([]);
  const [isFilesPopoverOpen, setIsFilesPopoverOpen] = useState(false);
  // What is attached now, for the callbacks that run between renders.
  const files = useRef<Attachment[]>([]);

  const setFiles = useCallback((next: Attachment[]) => {
    files.current = next;
    setAttachedFiles(next);
  }, []);

  const addFile = useCallback(
    async (file: File) => {
      try {
        const url = await readFileAsDataUrl(file);
        const base64 = url.slice(url.indexOf(',') + 1);
        setFiles([...files.current, { id: attachmentId(), name: file.name, type: file.type, base64, size: file.size }]);
      } catch (reason) {
        console.error('Failed to process file:', reason);
      }
    },
    [setFiles],
  );

  const addImages = useCallback(
    async (list: readonly File[]) => {
      const images = list.filter((f) => f.type.startsWith('image/'));
      const take = images.slice(0, roomFor(files.current.length, images.length));
      for (const file of take) await addFile(file);
    },
    [addFile],
  );

  const removeFile = useCallback((id: string) => setFiles(files.current.filter((f) => f.id !== id)), [setFiles]);
  const clearFiles = useCallback(() => setFiles([]), [setFiles]);
  const onRemoveAllFiles = useCallback(() => {
    setFiles([]);
    setIsFilesPopoverOpen(false);
  }, [setFiles]);

  const handlePaste = useCallback(
    (e: ClipboardEvent) => {
      const images = [...(e.clipboardData?.items ?? [])]
        .filter((item) => item.kind === 'file' && item.type.startsWith('image/'))
        .map((item) => item.getAsFile())
        .filter((f): f is File => f !== null);
      if (images.length === 0) return;
      e.preventDefault();
      void addImages(images);
    },
    [addImages],
  );

  return {
    files,
    setFiles,
    attachedFiles,
    addFile,
    removeFile,
    clearFiles,
    onRemoveAllFiles,
    addImages,
    handlePaste,
    isFilesPopoverOpen,
    setIsFilesPopoverOpen,
  };
}

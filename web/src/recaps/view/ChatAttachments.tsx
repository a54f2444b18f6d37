// The recap chat's attachment controls: images from files, and screenshots.
import { Camera, ImagePlus, Loader2, X } from 'lucide-react';
import { Popover as P } from 'radix-ui';
import { useRef } from 'react';
import { ImageFileChooser } from '../../ui';
import { MAX_FILES, type useChatCompletion } from '../chat/useChatCompletion';
import { imageButtonTitle, screenshotTitle, sizeInMb } from './viewLogic';
import styles from './view.module.css';

type Chat = Omit<ReturnType<typeof useChatCompletion>, 'inputRef' | 'messagesEndRef'>;

export function ChatFiles({ chat, supportsImages }: { chat: Chat; supportsImages: boolean }) {
  const chooser = useRef<HTMLInputElement>(null);
  const { attachedFiles, removeFile, onRemoveAllFiles, addImages, isFilesPopoverOpen, setIsFilesPopoverOpen } = chat;
  const full = attachedFiles.length >= MAX_FILES;
  const title = imageButtonTitle(supportsImages);
  const input = <ImageFileChooser ref={chooser} data-testid="recap-file-chooser" onChoose={(files) => void addImages(files)} />;
  if (attachedFiles.length === 0) {
    return (
      <>
        {input}
        <button type="button" className={styles.tool} title={title} aria-label={title} disabled={!supportsImages} onClick={() => chooser.current?.click()}>
          <ImagePlus size={15} aria-hidden="true" />
        </button>
      </>
    );
  }
  return (
    <>
      {input}
      <P.Root open={isFilesPopoverOpen} onOpenChange={setIsFilesPopoverOpen}>
        <P.Trigger asChild>
          <button type="button" className={styles.tool} title={title} aria-label={title} disabled={!supportsImages}>
            <ImagePlus size={15} aria-hidden="true" />
            <span className={styles.toolBadge}>{attachedFiles.length}</span>
          </button>
        </P.Trigger>
        <P.Portal>
          <P.Content className={styles.filesPopover} sideOffset={6} align="start">
            <strong>
              Attached Images ({attachedFiles.length}/{MAX_FILES})
            </strong>
            <ul className={styles.fileList}>
              {attachedFiles.map((f) => (
                <li key={f.id}>
                  <img src={`data:${f.type};base64,${f.base64}`} alt="" />
                  <span className={styles.fileName}>{f.name}</span>
                  <span className={styles.muted}>{sizeInMb(f.size)}</span>
                  <button type="button" aria-label="Remove image" title="Remove image" onClick={() => removeFile(f.id)}>
                    <X size={12} aria-hidden="true" />
                  </button>
                </li>
              ))}
            </ul>
            <div className={styles.fileActions}>
              <button type="button" disabled={full} onClick={() => chooser.current?.click()}>
                Add More {full ? `(${MAX_FILES} max)` : ''}
              </button>
              <button type="button" onClick={onRemoveAllFiles}>
                Remove All
              </button>
            </div>
          </P.Content>
        </P.Portal>
      </P.Root>
    </>
  );
}

export function ChatScreenshot({ chat, supportsImages, busy }: { chat: Chat; supportsImages: boolean; busy: boolean }) {
  const { attachedFiles, captureScreenshot, isScreenshotLoading, screenshotConfiguration } = chat;
  const title = screenshotTitle(supportsImages, screenshotConfiguration.enabled, screenshotConfiguration.mode, attachedFiles.length, MAX_FILES);
  return (
    <button
      type="button"
      className={styles.tool}
      title={title}
      aria-label={title}
      disabled={!supportsImages || attachedFiles.length >= MAX_FILES || busy || isScreenshotLoading}
      onClick={() => void captureScreenshot()}
    >
      {isScreenshotLoading ? <Loader2 size={15} className={styles.spin} aria-hidden="true" /> : <Camera size={15} aria-hidden="true" />}
    </button>
  );
}

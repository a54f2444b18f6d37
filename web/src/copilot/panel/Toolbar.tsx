// The main column's toolbar: privacy, the chat and reference columns, the microphone, and the
// images that go with the next answered turn (chosen or captured). While a setup is to be done,
// only the privacy toggle shows.
import { BookOpen, Camera, Eye, EyeOff, Image as ImageIcon, MessagesSquare, Mic, MicOff } from 'lucide-react';
import { useRef } from 'react';
import { getPlatform } from '../../bridge';
import { privacyTexts, useApp } from '../../app';
import { ImageFileChooser, OverlayTooltip, Popover, readImageFiles } from '../../ui';
import type { SystemAudio } from '../engine/useSystemAudio';
import { IconButton } from './IconButton';
import { ImageThumbs } from './ImageThumbs';
import { base64OfDataUrl, chatAnswerCount, type PanelLayout } from './panelLogic';
import styles from './panel.module.css';

export interface ToolbarProps {
  systemAudio: SystemAudio;
  layout: PanelLayout;
  relayout(change: Partial<PanelLayout>): void;
  // The number of reference documents, shown while the reference column is closed.
  documents: number;
  attachmentsOpen: boolean;
  setAttachmentsOpen(open: boolean): void;
  onScreenshot(): void;
}

function Attachments({ systemAudio, open, setOpen }: { systemAudio: SystemAudio; open: boolean; setOpen(open: boolean): void }) {
  const chooser = useRef<HTMLInputElement>(null);
  const { pendingImages } = systemAudio;
  const label = pendingImages.length > 0 ? 'View attachments' : 'Attach image';
  return (
    <>
      <OverlayTooltip label={label}>
        <Popover
          open={open}
          onOpenChange={setOpen}
          trigger={
            <button type="button" className={styles.toolButton} aria-label={label}>
              <ImageIcon size={13} aria-hidden="true" />
              {pendingImages.length > 0 && <span className={styles.badge}>{pendingImages.length}</span>}
            </button>
          }
        >
          <div className={styles.attachments} data-overlay-interactive="">
            <div className={styles.sliderLine}>
              <span>Attachments ({pendingImages.length})</span>
              <button type="button" className={styles.linkButton} onClick={() => chooser.current?.click()}>
                + Add
              </button>
            </div>
            <ImageThumbs images={pendingImages} onRemove={(i) => systemAudio.removePendingImage(i)} />
          </div>
        </Popover>
      </OverlayTooltip>
      <ImageFileChooser
        ref={chooser}
        data-testid="panel-file-chooser"
        onChoose={(files) => void readImageFiles(files).then((urls) => urls.forEach((u) => systemAudio.addPendingImage(base64OfDataUrl(u))))}
      />
    </>
  );
}

export function Toolbar({ systemAudio, layout, relayout, documents, attachmentsOpen, setAttachmentsOpen, onScreenshot }: ToolbarProps) {
  const { customizable, togglePrivacyMode, supportsImages } = useApp();
  const privacy = customizable.privacyMode.isEnabled;
  const { setupRequired, micEnabled, conversation } = systemAudio;
  const chatAnswers = chatAnswerCount(conversation.messages);
  return (
    <div className={styles.toolbar} data-testid="panel-toolbar">
      <IconButton
        label={privacy ? privacyTexts(getPlatform()).toolbarOn : privacyTexts(getPlatform()).toolbarOff}
        pressed={privacy}
        onClick={() => void togglePrivacyMode(!privacy)}
      >
        {privacy ? <EyeOff size={13} aria-hidden="true" /> : <Eye size={13} aria-hidden="true" />}
      </IconButton>
      {!setupRequired && (
        <>
          <IconButton
            label="Chat with data"
            pressed={layout.chatOpen}
            badge={layout.chatOpen ? undefined : chatAnswers}
            onClick={() => relayout({ chatOpen: !layout.chatOpen })}
          >
            <MessagesSquare size={13} aria-hidden="true" />
          </IconButton>
          <IconButton
            label="Reference: your resume & notes"
            pressed={layout.refOpen}
            badge={layout.refOpen ? undefined : documents}
            onClick={() => relayout({ refOpen: !layout.refOpen })}
          >
            <BookOpen size={13} aria-hidden="true" />
          </IconButton>
          <IconButton label={micEnabled ? 'Mute mic' : 'Unmute mic'} pressed={micEnabled} onClick={() => systemAudio.setMicEnabled(!micEnabled)}>
            {micEnabled ? <Mic size={13} aria-hidden="true" /> : <MicOff size={13} aria-hidden="true" />}
          </IconButton>
          {supportsImages && (
            <>
              <Attachments systemAudio={systemAudio} open={attachmentsOpen} setOpen={setAttachmentsOpen} />
              <IconButton label="Screenshot" onClick={onScreenshot}>
                <Camera size={13} aria-hidden="true" />
              </IconButton>
            </>
          )}
        </>
      )}
    </div>
  );
}

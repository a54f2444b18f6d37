// The system's file chooser for images, as a hidden input: the caller's own button opens it
// (`ref.current.click()`). It hands on the image files chosen, in order, and forgets the choice,
// so that choosing the same file again is a change too.
import { forwardRef } from 'react';

export interface ImageFileChooserProps {
  onChoose(images: File[]): void;
  'data-testid'?: string;
}

export const ImageFileChooser = forwardRef<HTMLInputElement, ImageFileChooserProps>(function ImageFileChooser({ onChoose, 'data-testid': testId }, ref) {
  return (
    <input
      ref={ref}
      type="file"
      accept="image/*"
      multiple
      hidden
      data-testid={testId}
      onChange={(e) => {
        const images = [...(e.target.files ?? [])].filter((f) => f.type.startsWith('image/'));
        e.target.value = '';
        onChoose(images);
      }}
    />
  );
});

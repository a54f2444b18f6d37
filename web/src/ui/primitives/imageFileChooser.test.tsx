import { fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ImageFileChooser } from '..';

describe('the image file chooser', () => {
  it('hands on the images of each choice in order, and is the element its caller opens', () => {
    const onChoose = vi.fn();
    const ref = createRef<HTMLInputElement>();
    render(<ImageFileChooser ref={ref} data-testid="chooser" onChoose={onChoose} />);
    const input = screen.getByTestId('chooser') as HTMLInputElement;
    expect(ref.current).toBe(input);
    expect(input).toHaveAttribute('accept', 'image/*');

    const png = new File(['p'], 'a.png', { type: 'image/png' });
    const jpeg = new File(['j'], 'b.jpg', { type: 'image/jpeg' });
    const text = new File(['t'], 'c.txt', { type: 'text/plain' });
    const choose = (files: File[]) => {
      Object.defineProperty(input, 'files', { value: files, configurable: true });
      fireEvent.change(input);
    };
    choose([png, text, jpeg]);
    expect(onChoose).toHaveBeenLastCalledWith([png, jpeg]);
    choose([text]);
    expect(onChoose).toHaveBeenLastCalledWith([]);
  });
});

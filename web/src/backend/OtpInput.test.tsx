import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { OtpInput } from './OtpInput';

afterEach(cleanup);

function setup(length = 8) {
  const onChange = vi.fn<(code: string) => void>();
  const onComplete = vi.fn<(code: string) => void>();
  render(<OtpInput length={length} onChange={onChange} onComplete={onComplete} />);
  const cells = screen.getAllByRole('textbox') as HTMLInputElement[];
  const values = () => cells.map((c) => c.value).join('|');
  const focused = () => cells.indexOf(document.activeElement as HTMLInputElement);
  return { onChange, onComplete, cells, values, focused, user: userEvent.setup() };
}

describe('OtpInput', () => {
  it('takes one digit per cell, moving on, ignoring other characters', async () => {
    const { user, values, focused, onChange, onComplete } = setup(4);
    expect(focused()).toBe(0);
    await user.keyboard('1a2');
    expect(values()).toBe('1|2||');
    expect(focused()).toBe(2);
    expect(onChange).toHaveBeenLastCalledWith('12');
    await user.keyboard('34');
    expect(values()).toBe('1|2|3|4');
    expect(onComplete).toHaveBeenCalledOnce();
    expect(onComplete).toHaveBeenCalledWith('1234');
  });

  it('keeps only the last digit typed into a filled cell', () => {
    const { cells, values, onChange } = setup(4);
    fireEvent.change(cells[0]!, { target: { value: '7' } });
    // The old digit beside the new one, caret before or after it.
    fireEvent.change(cells[0]!, { target: { value: '73' } });
    expect(values()).toBe('3|||');
    fireEvent.change(cells[0]!, { target: { value: '53' } });
    expect(values()).toBe('5|||');
    expect(onChange).toHaveBeenLastCalledWith('5');
  });

  it('empties a cell with Backspace, then steps back and empties the previous one', async () => {
    const { user, values, focused } = setup(4);
    await user.keyboard('123');
    expect(focused()).toBe(3);
    await user.keyboard('{Backspace}');
    expect(values()).toBe('1|2||');
    expect(focused()).toBe(2);
    await user.keyboard('{ArrowLeft}{Backspace}');
    expect(values()).toBe('1|||');
    expect(focused()).toBe(1);
    await user.keyboard('{Backspace}{Backspace}');
    expect(values()).toBe('|||');
    expect(focused()).toBe(0);
  });

  it('moves with the arrows and stops at the ends', async () => {
    const { user, focused } = setup(3);
    await user.keyboard('{ArrowLeft}');
    expect(focused()).toBe(0);
    await user.keyboard('{ArrowRight}{ArrowRight}{ArrowRight}');
    expect(focused()).toBe(2);
    await user.keyboard('{ArrowLeft}');
    expect(focused()).toBe(1);
  });

  it.each([
    ['digits among spaces fill from the first cell', '12 34 5', '1|2|3|4|5|||', 5, null],
    ['ten digits fill eight and complete', '1234567890', '1|2|3|4|5|6|7|8', 7, '12345678'],
    ['text without digits changes nothing', 'code: none', '|||||||', 0, null],
  ])('paste: %s', async (_name, text, expected, focusAt, completed) => {
    const { user, values, focused, onComplete } = setup(8);
    await user.paste(text);
    expect(values()).toBe(expected);
    expect(focused()).toBe(focusAt);
    if (completed) expect(onComplete).toHaveBeenCalledWith(completed);
    else expect(onComplete).not.toHaveBeenCalled();
  });
});

// The sign-in code as one cell per digit.
import { useEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent } from 'react';
import styles from './signIn.module.css';

export interface OtpInputProps {
  length: number;
  // Every change, with the joined code.
  onChange?(code: string): void;
  // A change that leaves every cell filled.
  onComplete?(code: string): void;
  disabled?: boolean;
  autoFocus?: boolean;
}

export function OtpInput({ length, onChange, onComplete, disabled = false, autoFocus = true }: OtpInputProps) {
  const [digits, setDigits] = useState<string[]>(() => Array.from({ length }, () => ''));
  const cells = useRef<Array<HTMLInputElement | null>>([]);

  useEffect(() => {
    if (autoFocus) cells.current[0]?.focus();
  }, [autoFocus]);

  const focus = (i: number) => cells.current[Math.max(0, Math.min(length - 1, i))]?.focus();

  const report = (next: string[]) => {
    setDigits(next);
    const code = next.join('');
    onChange?.(code);
    if (next.every((d) => d !== '')) onComplete?.(code);
  };

  const type = (i: number, value: string) => {
    // The cell may still hold its old digit beside the new one, on either side of the caret.
    const old = digits[i] ?? '';
    const typed = (old && value.length > 1 ? value.replace(old, '') : value).replace(/\D/g, '');
    if (!typed) return;
    const next = [...digits];
    next[i] = typed[typed.length - 1]!;
    report(next);
    focus(i + 1);
  };

  const key = (i: number, e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Backspace') {
      e.preventDefault();
      const next = [...digits];
      if (next[i]) {
        next[i] = '';
        report(next);
      } else if (i > 0) {
        next[i - 1] = '';
        report(next);
        focus(i - 1);
      }
    } else if (e.key === 'ArrowLeft') {
      e.preventDefault();
      focus(i - 1);
    } else if (e.key === 'ArrowRight') {
      e.preventDefault();
      focus(i + 1);
    }
  };

  const paste = (e: ClipboardEvent<HTMLInputElement>) => {
    e.preventDefault();
    const pasted = e.clipboardData.getData('text').replace(/\D/g, '').slice(0, length);
    if (!pasted) return;
    const next = [...digits];
    for (let i = 0; i < pasted.length; i++) next[i] = pasted[i]!;
    report(next);
    focus(pasted.length);
  };

  return (
    <div className={styles.cells} role="group" aria-label="Sign-in code">
      {digits.map((digit, i) => (
        <input
          key={i}
          ref={(el) => {
            cells.current[i] = el;
          }}
          className={styles.cell}
          type="text"
          inputMode="numeric"
          autoComplete={i === 0 ? 'one-time-code' : 'off'}
          aria-label={`Digit ${i + 1} of ${length}`}
          value={digit}
          disabled={disabled}
          onChange={(e) => type(i, e.target.value)}
          onKeyDown={(e) => key(i, e)}
          onPaste={paste}
          onFocus={(e) => e.target.select()}
        />
      ))}
    </div>
  );
}

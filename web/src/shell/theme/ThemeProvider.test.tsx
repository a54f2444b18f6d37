import { act, render, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it } from 'vitest';
import { ThemeProvider, useTheme } from './ThemeProvider';

const wrapper = ({ children }: { children: ReactNode }) => <ThemeProvider>{children}</ThemeProvider>;
const root = () => document.documentElement;

describe('ThemeProvider', () => {
  it('applies the stored theme, transparency and text plate to the root', () => {
    localStorage.setItem('theme', 'dark');
    localStorage.setItem('transparency', '100');
    localStorage.setItem('high_contrast_text', '1');
    render(<ThemeProvider>x</ThemeProvider>);
    expect(root().classList.contains('dark')).toBe(true);
    expect(root().style.getPropertyValue('--opacity')).toBe('0');
    expect(root().style.getPropertyValue('--panel-backdrop')).toBe('brightness(0.500) contrast(1.150)');
    expect(root().getAttribute('data-text-plate')).toBe('on');
  });

  it('writes changes at once and follows another window', () => {
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect(result.current.theme).toBe('system');
    expect(result.current.transparency).toBe(10);
    act(() => result.current.setTheme('light'));
    act(() => result.current.onSetTransparency(0));
    expect(localStorage.getItem('theme')).toBe('light');
    expect(localStorage.getItem('transparency')).toBe('0');
    expect(root().classList.contains('light')).toBe(true);
    expect(root().style.getPropertyValue('--backdrop-blur')).toBe('blur(14px)');

    // Another window turns the plate on and darkens the theme.
    localStorage.setItem('high_contrast_text', '1');
    localStorage.setItem('theme', 'dark');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'theme', newValue: 'dark' }));
    });
    expect(result.current.theme).toBe('dark');
    expect(result.current.highContrastText).toBe(true);
    expect(root().getAttribute('data-text-plate')).toBe('on');
  });

  it('refuses to be read outside its provider', () => {
    expect(() => renderHook(() => useTheme())).toThrow('useTheme must be used within a ThemeProvider');
  });
});

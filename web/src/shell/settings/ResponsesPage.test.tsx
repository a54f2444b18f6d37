import { screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { findHeading, renderPage } from '../../test/renderPage';

const stored = () => JSON.parse(localStorage.getItem('response_settings') ?? 'null') as Record<string, unknown> | null;

describe('the responses page', () => {
  it('shows what is stored and stores each change at once', async () => {
    localStorage.setItem('response_settings', JSON.stringify({ responseLength: 'medium', language: 'french', autoScroll: false }));
    const { user } = await renderPage({ label: 'dashboard', signedInAs: 'ada@example.com', path: '/responses' });
    await findHeading('Response Settings');

    const lengths = within(screen.getByRole('radiogroup', { name: 'Response Length' }));
    expect(lengths.getByRole('radio', { name: /Medium/ })).toBeChecked();
    expect(lengths.getAllByRole('radio')).toHaveLength(3);
    const language = screen.getByRole('combobox', { name: 'Response Language' });
    expect(language).toHaveValue('french');
    expect(within(language).getAllByRole('option')).toHaveLength(29);
    expect(screen.getByText('Auto-Scroll Disabled')).toBeInTheDocument();

    await user.click(lengths.getByRole('radio', { name: /Short/ }));
    expect(stored()).toMatchObject({ responseLength: 'short', language: 'french', autoScroll: false });
    await user.selectOptions(language, 'Japanese');
    expect(stored()).toMatchObject({ responseLength: 'short', language: 'japanese' });
    await user.click(screen.getByRole('switch', { name: 'Auto-Scroll' }));
    expect(stored()).toMatchObject({ language: 'japanese', autoScroll: true });
    expect(screen.getByText('Auto-Scroll Enabled')).toBeInTheDocument();
    expect(screen.getByText('Responses will automatically scroll to the bottom as they arrive')).toBeInTheDocument();
  });

  it('asks for a language when the stored one is not on the list', async () => {
    localStorage.setItem('response_settings', JSON.stringify({ language: 'klingon' }));
    await renderPage({ label: 'dashboard', signedInAs: 'ada@example.com', path: '/responses' });
    await findHeading('Response Settings');
    expect(screen.getByRole('combobox', { name: 'Response Language' })).toHaveDisplayValue('Select a language');
  });
});

import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadBackend } from './testing/loadBackend';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// The real sign-in state over the fake backend, with the screen and a probe of the state.
async function mount({ fakeTimers = false } = {}) {
  const b = await loadBackend();
  const { AuthProvider, useAuth } = await import('./AuthProvider');
  const { SignIn } = await import('./SignIn');
  const { ImpersonationBanner } = await import('./ImpersonationBanner');
  function Probe() {
    const { loading, isSignedIn, user } = useAuth();
    return <output data-testid="state">{loading ? 'loading' : isSignedIn ? `in:${user?.email}` : 'out'}</output>;
  }
  render(
    <AuthProvider>
      <Probe />
      <ImpersonationBanner />
      <SignIn />
    </AuthProvider>,
  );
  await waitFor(() => expect(screen.getByTestId('state').textContent).toBe('out'));
  // Only the screen's own clock is faked, once the client has settled.
  if (fakeTimers) vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
  const user = userEvent.setup(vi.isFakeTimers() ? { advanceTimers: (ms) => vi.advanceTimersByTime(ms) } : {});
  const cells = () => screen.getAllByRole('textbox', { name: /^Digit/ }) as HTMLInputElement[];
  const code = () =>
    cells()
      .map((c) => c.value)
      .join('');
  return { b, user, cells, code, state: () => screen.getByTestId('state').textContent };
}

async function toCodeStep(m: Awaited<ReturnType<typeof mount>>, email = 'ada@example.com') {
  await m.user.type(screen.getByPlaceholderText('you@company.com'), ` ${email} {Enter}`);
  await screen.findByText(`We sent a sign-in code to ${email}.`);
}

describe('SignIn', () => {
  it('sends a code, then signs in as soon as the eighth digit is in', async () => {
    const m = await mount();
    expect(screen.getByRole('heading').textContent).toBe('Sign in to Tavelin');
    expect((screen.getByRole('button', { name: 'Send code' }) as HTMLButtonElement).disabled).toBe(true);
    await toCodeStep(m);
    expect(screen.getByText('Enter the code we emailed you.')).toBeTruthy();
    expect(m.cells()).toHaveLength(8);
    expect(document.activeElement).toBe(m.cells()[0]);

    await m.user.keyboard(m.b.fake.codes.get('ada@example.com')!);
    await waitFor(() => expect(m.state()).toBe('in:ada@example.com'));
    expect(m.b.fake.calls('/auth/v1/verify')).toHaveLength(1);
  });

  it('shows the service message for a wrong code, clears the cells and focuses the first', async () => {
    const m = await mount();
    await toCodeStep(m);
    await m.user.paste('00000000');
    await screen.findByText('Token has expired or is invalid');
    expect(m.code()).toBe('');
    await waitFor(() => expect(document.activeElement).toBe(m.cells()[0]));
    expect(m.state()).toBe('out');

    // The right code afterwards signs in.
    await m.user.keyboard(m.b.fake.codes.get('ada@example.com')!);
    await waitFor(() => expect(m.state()).toBe('in:ada@example.com'));
  });

  it('counts down before a resend, then sends a new code', async () => {
    const m = await mount({ fakeTimers: true });
    await toCodeStep(m);
    const resend = () => screen.getByRole('button', { name: /^Resend/ }) as HTMLButtonElement;
    expect(resend().textContent).toBe('Resend in 30s');
    expect(resend().disabled).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(resend().textContent).toBe('Resend in 29s');
    for (let left = 28; left >= 1; left--) {
      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(resend().textContent).toBe(`Resend in ${left}s`);
    }
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(resend().textContent).toBe('Resend code');
    expect(resend().disabled).toBe(false);

    await m.user.keyboard('123');
    await m.user.click(resend());
    await screen.findByText('New code sent to ada@example.com.');
    expect(m.code()).toBe('');
    expect(m.b.fake.calls('/auth/v1/otp')).toHaveLength(2);
    expect(resend().textContent).toBe('Resend in 30s');
  });

  it('goes back to the e-mail step, clearing the notice', async () => {
    const m = await mount();
    await toCodeStep(m);
    await m.user.click(screen.getByRole('button', { name: 'Use a different email' }));
    expect(screen.queryByText(/We sent a sign-in code/)).toBeNull();
    expect(screen.getByPlaceholderText('you@company.com')).toBeTruthy();
  });

  it("shows the service's message when no code could be sent", async () => {
    const m = await mount();
    m.b.fake.otpError = 'For security purposes, you can only request this after 27 seconds.';
    await m.user.type(screen.getByPlaceholderText('you@company.com'), 'ada@example.com{Enter}');
    await screen.findByText('For security purposes, you can only request this after 27 seconds.');
    expect(screen.queryByText('Enter the code we emailed you.')).toBeNull();
  });

  it('signs in as another user with a support code and shows the banner until exit', async () => {
    const m = await mount();
    m.b.fake.supportCodes.set('hash-9', 'grace@example.com');
    await m.user.click(screen.getByRole('button', { name: 'Admin sign-in code' }));
    expect(screen.getByText('Opens this app as the selected user. For support use only.')).toBeTruthy();
    await m.user.type(screen.getByPlaceholderText('Paste the code from the admin console'), ' hash-9 {Enter}');
    await waitFor(() => expect(m.state()).toBe('in:grace@example.com'));
    const banner = await screen.findByText("Admin support session — you're signed in as grace@example.com. Anything you do affects their account.");
    expect(banner).toBeTruthy();

    await m.user.click(screen.getByRole('button', { name: 'Exit impersonation' }));
    await waitFor(() => expect(m.state()).toBe('out'));
    expect(screen.queryByText(/Admin support session/)).toBeNull();
  });

  it('shows the message of a spent support code', async () => {
    const m = await mount();
    await m.user.click(screen.getByRole('button', { name: 'Admin sign-in code' }));
    await m.user.type(screen.getByPlaceholderText('Paste the code from the admin console'), 'old{Enter}');
    await screen.findByText('Email link is invalid or has expired');
  });
});

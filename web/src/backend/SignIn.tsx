// The sign-in form: an e-mail address, then the eight-digit code sent to it; or, for support, a
// code from the admin console that opens the app as another user.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { errorText } from '../bridge';
import { useAuth } from './AuthProvider';
import { redeemImpersonationToken } from './auth';
import { OTP_LENGTH } from './config';
import { OtpInput } from './OtpInput';
import styles from './signIn.module.css';

const RESEND_SECONDS = 30;

// Seconds left before another code may be sent; one tick per second.
function useCountdown(): [number, (seconds: number) => void] {
  const [left, setLeft] = useState(0);
  useEffect(() => {
    if (left <= 0) return;
    const timer = setTimeout(() => setLeft((n) => n - 1), 1000);
    return () => clearTimeout(timer);
  }, [left]);
  return [left, setLeft];
}

export function SignIn() {
  const { sendCode, verifyCode } = useAuth();
  const [step, setStep] = useState<'email' | 'code'>('email');
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [otpKey, setOtpKey] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [countdown, startCountdown] = useCountdown();
  const [supportOpen, setSupportOpen] = useState(false);
  const [supportCode, setSupportCode] = useState('');
  // Guards against the completed code and the button verifying the same code twice.
  const verifying = useRef(false);

  const address = email.trim();

  const resetCode = () => {
    setCode('');
    setOtpKey((k) => k + 1);
  };

  const submitEmail = async (e?: FormEvent) => {
    e?.preventDefault();
    if (!address || busy) return;
    setBusy(true);
    setError(null);
    try {
      await sendCode(address);
      setStep('code');
      setNotice(`We sent a sign-in code to ${address}.`);
      resetCode();
      startCountdown(RESEND_SECONDS);
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      setBusy(false);
    }
  };

  const submitCode = async (value: string) => {
    if (value.length !== OTP_LENGTH || verifying.current) return;
    verifying.current = true;
    setBusy(true);
    setError(null);
    try {
      await verifyCode(address, value);
    } catch (reason) {
      setError(errorText(reason));
      resetCode();
    } finally {
      verifying.current = false;
      setBusy(false);
    }
  };

  const resend = async () => {
    if (countdown > 0 || busy) return;
    setError(null);
    resetCode();
    setBusy(true);
    try {
      await sendCode(address);
      setNotice(`New code sent to ${address}.`);
      startCountdown(RESEND_SECONDS);
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      setBusy(false);
    }
  };

  const differentEmail = () => {
    setStep('email');
    setCode('');
    setError(null);
    setNotice(null);
  };

  const submitSupport = async (e?: FormEvent) => {
    e?.preventDefault();
    if (!supportCode.trim() || busy) return;
    setBusy(true);
    setError(null);
    try {
      await redeemImpersonationToken(supportCode);
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className={styles.card} aria-labelledby="sign-in-title">
      <h1 id="sign-in-title" className={styles.title}>
        Sign in to Tavelin
      </h1>

      {step === 'email' ? (
        <form className={styles.step} onSubmit={submitEmail}>
          <p className={styles.lead}>Enter your email address and we&apos;ll send you a sign-in code.</p>
          <input
            className={styles.field}
            type="email"
            name="email"
            aria-label="Email address"
            placeholder="you@company.com"
            autoComplete="email"
            autoFocus
            value={email}
            disabled={busy}
            onChange={(e) => setEmail(e.target.value)}
          />
          <button type="submit" className={`${styles.button} ${styles.primary}`} disabled={busy || !address}>
            Send code
          </button>
        </form>
      ) : (
        <div className={styles.step}>
          {notice && (
            <p className={styles.notice} role="status">
              {notice}
            </p>
          )}
          <p className={styles.lead}>Enter the code we emailed you.</p>
          <OtpInput key={otpKey} length={OTP_LENGTH} disabled={busy} onChange={setCode} onComplete={submitCode} />
          <button type="button" className={`${styles.button} ${styles.primary}`} disabled={busy || code.length !== OTP_LENGTH} onClick={() => submitCode(code)}>
            Verify &amp; sign in
          </button>
          <div className={styles.links}>
            <button type="button" className={styles.link} onClick={differentEmail}>
              Use a different email
            </button>
            <button type="button" className={styles.link} disabled={countdown > 0 || busy} onClick={resend}>
              {countdown > 0 ? `Resend in ${countdown}s` : 'Resend code'}
            </button>
          </div>
        </div>
      )}

      {error && (
        <p className={styles.error} role="alert">
          {error}
        </p>
      )}

      <div className={styles.support}>
        {supportOpen ? (
          <form className={styles.step} onSubmit={submitSupport}>
            <input
              className={styles.field}
              type="text"
              aria-label="Admin sign-in code"
              placeholder="Paste the code from the admin console"
              autoFocus
              value={supportCode}
              disabled={busy}
              onChange={(e) => setSupportCode(e.target.value)}
            />
            <div className={styles.row}>
              <button type="submit" className={`${styles.button} ${styles.primary}`} disabled={busy || !supportCode.trim()}>
                Sign in as user
              </button>
              <button
                type="button"
                className={styles.button}
                onClick={() => {
                  setSupportOpen(false);
                  setSupportCode('');
                }}
              >
                Cancel
              </button>
            </div>
            <p className={styles.note}>Opens this app as the selected user. For support use only.</p>
          </form>
        ) : (
          <button type="button" className={styles.link} onClick={() => setSupportOpen(true)}>
            Admin sign-in code
          </button>
        )}
      </div>
    </section>
  );
}

import { useEffect, useMemo, useRef } from 'react';
import { clipboard, currentWindowLabel, getPlatform, openUrl } from '../../bridge';
import { useAuth } from '../../backend';
import { AlertBanner, Button, PageLayout, toast } from '../../ui';
import { useVersion } from '../app';
import { COMMUNITY_INVITE_URL } from '../links';
import styles from './bugReport.module.css';
import { useBugReport } from './BugReportProvider';
import { reportText } from './reportText';

async function copy(text: string): Promise<boolean> {
  try {
    await clipboard.writeText(text);
    return true;
  } catch (error) {
    console.warn('Copying the report failed:', error);
    return false;
  }
}

const COPY_FAILED = ["Couldn't copy automatically", 'Select the report text below and copy it manually.'] as const;

// The page "/report-bug": what happened, the screenshots taken so far, and the report to paste
// into the community chat, which the program opens in the browser. The program sends nothing.
export function ReportBug() {
  const report = useBugReport();
  const { user } = useAuth();
  const { version } = useVersion();
  const email = user?.email?.trim() || null;
  const { startSession, contact, setContact } = report;

  useEffect(() => startSession(), [startSession]);

  // Once per visit: the contact starts as the account's address.
  const prefilled = useRef(false);
  useEffect(() => {
    if (prefilled.current || !email) return;
    prefilled.current = true;
    if (!contact) setContact(email);
  }, [email, contact, setContact]);

  const text = useMemo(
    () =>
      reportText({
        version,
        platform: getPlatform(),
        windowLabel: currentWindowLabel() ?? 'main',
        email,
        contact: report.contact,
        routes: report.captures.map((c) => c.route),
        userAgent: typeof navigator === 'undefined' ? '' : navigator.userAgent,
        description: report.description,
      }),
    [version, email, report.contact, report.captures, report.description],
  );

  const openDiscord = async () => {
    if (!report.description.trim()) {
      toast('Add a short description', { description: 'Tell us what went wrong before opening Discord.', variant: 'info' });
      return;
    }
    const copied = await copy(text);
    if (!copied) toast(COPY_FAILED[0], { description: COPY_FAILED[1], variant: 'info' });
    try {
      await openUrl(COMMUNITY_INVITE_URL);
      toast(copied ? 'Discord opened, report copied' : 'Discord opened', {
        description: 'Paste the report (⌘V / Ctrl+V), then attach screenshots of the bug.',
        variant: 'success',
      });
    } catch (error) {
      toast("Couldn't open Discord", { description: String(error), variant: 'error' });
    }
  };

  const copyMessage = async () => {
    if (await copy(text)) toast('Report copied', { description: 'Paste it in Discord when you’re ready.', variant: 'success' });
    else toast(COPY_FAILED[0], { description: COPY_FAILED[1], variant: 'info' });
  };

  return (
    <PageLayout title="Report a bug" description="Describe the issue, capture the broken screens for your notes, then open Discord and paste the report.">
      <div className={styles.page} data-testid="report-bug">
        <AlertBanner
          variant="info"
          title={report.active ? 'Capture mode is on' : 'Start by visiting the screens where the bug happens'}
          description="Discord invite links can’t receive your message or images automatically. Open Discord copies the report for you; paste it, then attach screenshots."
        />

        <section className={styles.section}>
          <h2>Your account</h2>
          <p className={styles.hint}>Included automatically in the copied report.</p>
          <p>
            <span className={styles.label}>Email</span> {email ?? 'Not signed in'}
          </p>
        </section>

        <section className={styles.section}>
          <label className={styles.field}>
            <span className={styles.label}>What happened?</span>
            <textarea
              rows={5}
              placeholder="What were you doing? What did you expect? What went wrong?"
              value={report.description}
              onChange={(e) => report.setDescription(e.target.value)}
            />
          </label>
          <label className={styles.field}>
            <span className={styles.label}>Contact{email ? ' (prefilled from your account)' : ' (optional)'}</span>
            <input type="text" placeholder="Email or Discord username" value={report.contact} onChange={(e) => report.setContact(e.target.value)} />
          </label>
        </section>

        <section className={styles.section}>
          <div className={styles.sectionHead}>
            <h2>Screenshots ({report.captures.length})</h2>
            {report.captures.length > 0 && (
              <Button size="sm" variant="ghost" onClick={report.clearCaptures}>
                Clear
              </Button>
            )}
          </div>
          <p className={styles.hint}>Capture the broken screens with the bar below so you know what to attach in Discord (Discord can’t pull these from the app).</p>
          {report.captures.length === 0 ? (
            <p className={styles.empty}>
              No screenshots yet. Open the screen with the bug and use <strong>Capture this screen</strong> on the bar below.
            </p>
          ) : (
            <ol className={styles.captures}>
              {report.captures.map((c, i) => (
                <li key={c.id} className={styles.capture}>
                  <div className={styles.captureHead}>
                    <span>
                      {i + 1}. {c.route}
                    </span>
                    <Button size="sm" variant="ghost" onClick={() => report.removeCapture(c.id)}>
                      Remove
                    </Button>
                  </div>
                  <img src={`data:image/png;base64,${c.base64}`} alt={`Screenshot ${i + 1} of ${c.route}`} />
                </li>
              ))}
            </ol>
          )}
        </section>

        <section className={styles.section}>
          <h2>Send report</h2>
          <ol className={styles.steps}>
            <li>Click Open Discord (copies this report for you).</li>
            <li>Paste the message in Discord (⌘V / Ctrl+V).</li>
            <li>Attach screenshots of the bug (Discord can’t take them from the app).</li>
          </ol>
          <pre className={styles.reportText} data-testid="report-text">
            {text}
          </pre>
          <div className={styles.actions}>
            <Button variant="primary" onClick={() => void openDiscord()}>
              Open Discord
            </Button>
            <Button onClick={() => void copyMessage()}>Copy message</Button>
          </div>
        </section>
      </div>
    </PageLayout>
  );
}

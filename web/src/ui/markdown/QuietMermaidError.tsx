import { useEffect, useRef, useState } from 'react';
import { clipboard } from '../../bridge';

// A diagram that cannot be drawn: a quiet note instead of the answer breaking, with a retry and
// the diagram's code to look at or copy.
export function QuietMermaidError({ chart, retry }: { chart: string; retry?: () => void }) {
  const [retrying, setRetrying] = useState(false);
  const [showCode, setShowCode] = useState(false);
  const [copied, setCopied] = useState<'no' | 'yes' | 'failed'>('no');
  const timers = useRef<Array<ReturnType<typeof setTimeout>>>([]);
  useEffect(() => {
    const all = timers.current;
    return () => all.forEach(clearTimeout);
  }, []);
  const later = (fn: () => void, ms: number) => timers.current.push(setTimeout(fn, ms));

  const copy = async () => {
    try {
      await clipboard.writeText(chart);
      setCopied('yes');
    } catch {
      try {
        await navigator.clipboard.writeText(chart);
        setCopied('yes');
      } catch {
        setCopied('failed');
      }
    }
    later(() => setCopied('no'), 1500);
  };

  return (
    <div className="tv-md-diagram-error" role="note">
      <span>Diagram couldn’t be displayed.</span>
      {retry && (
        <button
          type="button"
          disabled={retrying}
          onClick={() => {
            setRetrying(true);
            retry();
            later(() => setRetrying(false), 500);
          }}
        >
          {retrying ? 'Retrying…' : 'Try again'}
        </button>
      )}
      {chart && (
        <>
          <button type="button" onClick={() => setShowCode((s) => !s)}>
            {showCode ? 'Hide diagram code' : 'Show diagram code'}
          </button>
          {showCode && (
            <div className="tv-md-diagram-error__code">
              <pre>{chart}</pre>
              <button type="button" onClick={() => void copy()}>
                {copied === 'yes' ? 'Copied' : copied === 'failed' ? "Couldn't copy" : 'Copy'}
              </button>
            </div>
          )}
        </>
      )}
    </div>
  );
}

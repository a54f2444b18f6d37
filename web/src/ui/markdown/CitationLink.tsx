import { FileText, Globe, Quote } from 'lucide-react';
import { Popover } from 'radix-ui';
import { openUrl } from '../../bridge';
import type { Citation } from './citations';

function Icon({ type }: { type: Citation['type'] }) {
  if (type === 'web') return <Globe size={14} aria-hidden="true" />;
  if (type === 'file') return <FileText size={14} aria-hidden="true" />;
  return <Quote size={14} aria-hidden="true" />;
}

// A numbered source marker; a click opens its card.
export function CitationLink({ citation }: { citation: Citation }) {
  return (
    <Popover.Root>
      <Popover.Trigger asChild>
        <button type="button" className="tv-cite" aria-label={`Source ${citation.n}: ${citation.title}`} data-cite={citation.n}>
          {citation.n}
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="tv-cite-card" sideOffset={6} data-overlay-interactive="">
          <div className="tv-cite-card__title">
            <Icon type={citation.type} />
            <strong>{citation.title}</strong>
          </div>
          {citation.snippet && <p className="tv-cite-card__snippet">{citation.snippet}</p>}
          {citation.url && (
            <button type="button" className="tv-cite-card__url" onClick={() => openUrl(citation.url!).catch(() => {})}>
              {citation.url}
            </button>
          )}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

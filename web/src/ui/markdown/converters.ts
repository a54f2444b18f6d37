// Markdown to HTML for the rich-text editor and back. The HTML is sanitised: documents and
// answers come from outside, and the editor's page can call file and database commands.
import DOMPurify from 'dompurify';
import { marked } from 'marked';
import TurndownService from 'turndown';

let turndown: TurndownService | null = null;

function converter(): TurndownService {
  turndown ??= new TurndownService({
    headingStyle: 'atx',
    codeBlockStyle: 'fenced',
    bulletListMarker: '-',
    emDelimiter: '*',
  });
  return turndown;
}

// Only markup an editor document can hold; no scripts, handlers, frames, forms or odd links.
export function sanitizeHtml(html: string): string {
  return DOMPurify.sanitize(html, {
    USE_PROFILES: { html: true },
    FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'iframe', 'object', 'embed', 'base', 'meta', 'link'],
    ALLOWED_URI_REGEXP: /^(?:https?:|mailto:|tel:|#|\/(?!\/))/i,
  });
}

export function mdToHtml(markdown: string | null | undefined): string {
  const source = markdown ?? '';
  try {
    return sanitizeHtml(marked.parse(source, { async: false }));
  } catch {
    return source;
  }
}

export function htmlToMd(html: string | null | undefined): string {
  try {
    return converter()
      .turndown(html ?? '')
      .trim();
  } catch {
    return '';
  }
}

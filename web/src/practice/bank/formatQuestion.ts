// A bank question as it is shown and asked: the scraped library's scaffolding stripped (before
// and after its markdown escapes are undone), blank runs folded.
import { stripScaffold, unescapeMarkdown } from '../answers/scaffold';

export function formatBankQuestion(text: string): string {
  return stripScaffold(unescapeMarkdown(stripScaffold(text ?? '')))
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

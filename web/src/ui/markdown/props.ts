// What a page hands the Markdown renderer (the lazy wrapper and the renderer share it).
import type { Citation } from './citations';

export interface MarkdownProps {
  children: string;
  isStreaming?: boolean;
  citations?: readonly Citation[];
  className?: string;
}

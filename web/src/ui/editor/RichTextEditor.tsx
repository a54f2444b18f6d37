// A rich-text editor whose value is Markdown: documents of the files page and typed interview
// answers. Content comes in through mdToHtml (sanitised) and goes out through htmlToMd.
import { Extension } from '@tiptap/core';
import { Placeholder } from '@tiptap/extensions';
import { EditorContent, useEditor, type Editor } from '@tiptap/react';
import StarterKit from '@tiptap/starter-kit';
import { Bold, Code2, Heading1, Heading2, Heading3, Italic, Link2, List, ListOrdered, Pilcrow, Quote, RemoveFormatting, Strikethrough, Underline } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { htmlToMd, mdToHtml } from '../markdown/converters';
import { Popover } from '../primitives/overlays';
import styles from './editor.module.css';

export interface RichTextEditorProps {
  value: string;
  onChange: (markdown: string) => void;
  placeholder?: string;
  disabled?: boolean;
  className?: string;
  minHeight?: number;
  onSubmit?: () => void;
}

const LINK_PROTOCOLS = ['http', 'https', 'mailto'];

function allowedLink(url: string): boolean {
  try {
    return LINK_PROTOCOLS.includes(new URL(url).protocol.replace(':', ''));
  } catch {
    return false;
  }
}

function ToolButton({ label, active, onClick, children }: { label: string; active?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={styles.tool}
      aria-label={label}
      title={label}
      aria-pressed={active ?? false}
      onMouseDown={(e) => e.preventDefault()}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

function LinkTool({ editor }: { editor: Editor }) {
  const [open, setOpen] = useState(false);
  const [url, setUrl] = useState('');
  const apply = () => {
    const target = url.trim();
    if (target === '') editor.chain().focus().extendMarkRange('link').unsetLink().run();
    else if (allowedLink(target)) editor.chain().focus().extendMarkRange('link').setLink({ href: target }).run();
    setOpen(false);
  };
  return (
    <Popover
      open={open}
      onOpenChange={(o) => {
        setOpen(o);
        if (o) setUrl((editor.getAttributes('link').href as string | undefined) ?? '');
      }}
      trigger={
        <button type="button" className={styles.tool} aria-label="Link" title="Link" aria-pressed={editor.isActive('link')}>
          <Link2 size={15} />
        </button>
      }
    >
      <form
        className={styles.linkForm}
        onSubmit={(e) => {
          e.preventDefault();
          apply();
        }}
      >
        <input aria-label="Link address" value={url} placeholder="https://" onChange={(e) => setUrl(e.target.value)} />
        <button type="submit">Apply</button>
      </form>
    </Popover>
  );
}

function Toolbar({ editor }: { editor: Editor }) {
  const chain = () => editor.chain().focus();
  return (
    <div className={styles.toolbar} role="toolbar" aria-label="Formatting">
      <ToolButton label="Heading 1" active={editor.isActive('heading', { level: 1 })} onClick={() => chain().toggleHeading({ level: 1 }).run()}>
        <Heading1 size={15} />
      </ToolButton>
      <ToolButton label="Heading 2" active={editor.isActive('heading', { level: 2 })} onClick={() => chain().toggleHeading({ level: 2 }).run()}>
        <Heading2 size={15} />
      </ToolButton>
      <ToolButton label="Heading 3" active={editor.isActive('heading', { level: 3 })} onClick={() => chain().toggleHeading({ level: 3 }).run()}>
        <Heading3 size={15} />
      </ToolButton>
      <ToolButton label="Normal text" active={editor.isActive('paragraph')} onClick={() => chain().setParagraph().run()}>
        <Pilcrow size={15} />
      </ToolButton>
      <span className={styles.separator} />
      <ToolButton label="Bold" active={editor.isActive('bold')} onClick={() => chain().toggleBold().run()}>
        <Bold size={15} />
      </ToolButton>
      <ToolButton label="Italic" active={editor.isActive('italic')} onClick={() => chain().toggleItalic().run()}>
        <Italic size={15} />
      </ToolButton>
      <ToolButton label="Underline" active={editor.isActive('underline')} onClick={() => chain().toggleUnderline().run()}>
        <Underline size={15} />
      </ToolButton>
      <ToolButton label="Strike-through" active={editor.isActive('strike')} onClick={() => chain().toggleStrike().run()}>
        <Strikethrough size={15} />
      </ToolButton>
      <span className={styles.separator} />
      <ToolButton label="Numbered list" active={editor.isActive('orderedList')} onClick={() => chain().toggleOrderedList().run()}>
        <ListOrdered size={15} />
      </ToolButton>
      <ToolButton label="Bulleted list" active={editor.isActive('bulletList')} onClick={() => chain().toggleBulletList().run()}>
        <List size={15} />
      </ToolButton>
      <ToolButton label="Quotation" active={editor.isActive('blockquote')} onClick={() => chain().toggleBlockquote().run()}>
        <Quote size={15} />
      </ToolButton>
      <ToolButton label="Code block" active={editor.isActive('codeBlock')} onClick={() => chain().toggleCodeBlock().run()}>
        <Code2 size={15} />
      </ToolButton>
      <LinkTool editor={editor} />
      <ToolButton label="Clear formatting" onClick={() => chain().unsetAllMarks().clearNodes().run()}>
        <RemoveFormatting size={15} />
      </ToolButton>
    </div>
  );
}

export default function RichTextEditor({ value, onChange, placeholder, disabled = false, className, minHeight = 140, onSubmit }: RichTextEditorProps) {
  const lastKnown = useRef<string | null>(null);
  const callbacks = useRef({ onChange, onSubmit });
  useEffect(() => {
    callbacks.current = { onChange, onSubmit };
  });

  const editor = useEditor({
    extensions: [
      StarterKit.configure({
        link: { openOnClick: false, autolink: true, protocols: LINK_PROTOCOLS, isAllowedUri: (url) => allowedLink(url) },
      }),
      Placeholder.configure({ placeholder: placeholder ?? '' }),
      Extension.create({
        name: 'submitShortcut',
        addKeyboardShortcuts: () => ({
          'Mod-Enter': () => {
            callbacks.current.onSubmit?.();
            return true;
          },
        }),
      }),
    ],
    content: mdToHtml(value),
    editable: !disabled,
    immediatelyRender: true,
    onCreate: ({ editor: e }) => {
      lastKnown.current = htmlToMd(e.getHTML());
    },
    onUpdate: ({ editor: e }) => {
      const md = htmlToMd(e.getHTML());
      if (md === lastKnown.current) return;
      lastKnown.current = md;
      callbacks.current.onChange(md);
    },
  });

  // A value changed from outside replaces the content, keeping the selection where it can.
  // The editor made during a render whose effects came late has been destroyed by then; its
  // successor comes with the next render (made from the value as it is then).
  useEffect(() => {
    if (!editor || editor.isDestroyed || value === lastKnown.current) return;
    const { from, to } = editor.state.selection;
    editor.commands.setContent(mdToHtml(value), { emitUpdate: false });
    lastKnown.current = htmlToMd(editor.getHTML());
    const end = editor.state.doc.content.size;
    editor.commands.setTextSelection({ from: Math.min(from, end), to: Math.min(to, end) });
  }, [editor, value]);

  useEffect(() => {
    // Switching editing on or off changes no content, so nothing is reported.
    if (editor && !editor.isDestroyed && editor.isEditable === disabled) editor.setEditable(!disabled, false);
  }, [editor, disabled]);

  return (
    <div className={[styles.editor, disabled ? styles.disabled : '', className].filter(Boolean).join(' ')}>
      {editor && <Toolbar editor={editor} />}
      <EditorContent editor={editor} className={styles.content} style={{ minHeight }} />
    </div>
  );
}

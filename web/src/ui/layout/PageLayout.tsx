import { ArrowLeft } from 'lucide-react';
import type { ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { Button } from '../primitives/Button';
import styles from './layout.module.css';

export interface HeaderProps {
  title: ReactNode;
  description?: ReactNode;
  right?: ReactNode;
  showBack?: boolean;
}

// A page's title row; the back button goes one step back in history.
export function Header({ title, description, right, showBack = false }: HeaderProps) {
  const navigate = useNavigate();
  return (
    <header className={styles.header} data-testid="page-header">
      {showBack && (
        <Button variant="ghost" size="icon" aria-label="Back" onClick={() => navigate(-1)}>
          <ArrowLeft size={18} />
        </Button>
      )}
      <div className={styles.headerText}>
        <h1 className={styles.title}>{title}</h1>
        {description && <p className={styles.description}>{description}</p>}
      </div>
      {right}
    </header>
  );
}

// The attribute that marks a page's scrolling body, for what watches or scrolls within it.
export const SCROLL_AREA_ATTRIBUTE = 'data-page-scroll';

// The frame of a dashboard page: header, then a scrolling body.
export function PageLayout({ children, ...header }: HeaderProps & { children: ReactNode }) {
  return (
    <section className={styles.page}>
      <Header {...header} />
      <div className={styles.body} {...{ [SCROLL_AREA_ATTRIBUTE]: '' }}>
        {children}
      </div>
    </section>
  );
}

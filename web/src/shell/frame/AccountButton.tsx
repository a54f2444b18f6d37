import { Globe, LogOut } from 'lucide-react';
import { useLocation } from 'react-router';
import { useAuth } from '../../backend';
import { openUrl } from '../../bridge';
import { Button, Menu, toast } from '../../ui';
import { webAppTarget } from '../links';
import { accountInitials } from './sidebarLogic';
import styles from './frame.module.css';

export function AccountButton() {
  const auth = useAuth();
  const email = auth.user?.email ?? null;
  return (
    <Menu
      label={email ?? 'Account'}
      trigger={
        <Button className={styles.account} aria-label="Account" data-testid="account-button">
          {accountInitials(email)}
        </Button>
      }
      items={[{ label: 'Sign out', icon: <LogOut size={14} />, onSelect: () => void auth.signOut() }]}
    />
  );
}

export function OpenInBrowserButton() {
  const { pathname } = useLocation();
  const target = webAppTarget(pathname);
  return (
    <Button
      variant="ghost"
      size="icon"
      aria-label="Open in browser"
      title={`Open in browser · ${target}`}
      onClick={() => openUrl(target).catch(() => toast("Couldn't open your browser", { variant: 'error', description: target }))}
    >
      <Globe size={18} />
    </Button>
  );
}

// The chunk of the profile page (see routeTable.tsx), with the settings' section that closes the
// account.
import { ProfilePage as Page } from '../../personas';
import { DeleteAccount } from '../settings';

export function ProfilePage() {
  return <Page accountSection={<DeleteAccount />} />;
}

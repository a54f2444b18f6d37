// Frame pages whose features come later; each says so until it is replaced.
import { HowItWorksTour } from '../../personas';
import { PlaceholderPage } from '../../ui';

// The home page keeps its first-visit slide show while the rest of it is still to come.
export const HomePage = () => (
  <>
    <PlaceholderPage title="Dashboard" />
    <HowItWorksTour />
  </>
);
export const RecapsPage = () => <PlaceholderPage title="Recaps" />;

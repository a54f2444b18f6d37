// The overlay bar as a page of a window that does not hold it up front (see routeTable.tsx): it
// comes with the copilot's parts, which the bar needs from its first render on.
import { startCopilot } from '../../copilot';
import { App } from '../overlay/App';

export function overlayPage(): React.ComponentType {
  startCopilot();
  return App;
}

// The overlay bar as a page of a window that does not hold it up front (see routeTable.tsx): it
// comes with the live copilot, whose prompt texts start with it.
import { startPrompts } from '../../ai';
import { App } from '../overlay';

export function overlayPage(): React.ComponentType {
  startPrompts();
  return App;
}

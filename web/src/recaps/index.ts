// The recaps: the list of stored conversations, one recap with its review and its chat, the
// conversation history the home page reads too, and what a window starts of them.
export { RecapsPage } from './list/RecapsPage';
export { View as RecapView } from './view/View';
export { readHistoryEarly, useHistory } from './useHistory';
export { startRecaps } from './start';

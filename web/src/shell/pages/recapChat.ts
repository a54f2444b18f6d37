// The chunk of the chat with a stored conversation (see routeTable.tsx).
export { RecapChatPage } from '../../copilot';

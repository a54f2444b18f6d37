export { invoke, listen, emit, currentWindowLabel, errorText, BRIDGE_MISSING } from './client';
export type { BridgeEvent, Unlisten } from './client';
export { setBridgeHost, bridgeHost } from './host';
export type { TavelinHost } from './host';

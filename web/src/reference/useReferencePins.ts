// The pins as a component shows them: this window's changes at once, other windows' and other
// devices' when they arrive.
import { useEffect, useState } from 'react';
import { STORAGE_KEYS, onSyncedKeys } from '../data';
import { readReferencePins, subscribeReferencePins, writeReferencePins, type ReferencePin } from './pins';

export function useReferencePins(): [ReferencePin[], (pins: ReferencePin[]) => void] {
  const [pins, setPins] = useState<ReferencePin[]>(readReferencePins);
  useEffect(() => {
    const stopLocal = subscribeReferencePins(setPins);
    const stopSynced = onSyncedKeys([STORAGE_KEYS.REFERENCE_PINS], () => setPins(readReferencePins()));
    return () => {
      stopLocal();
      stopSynced();
    };
  }, []);
  // A list a component reports was already written by the pin operation that made it; an
  // equal list is not written again.
  const onPinsChange = (next: ReferencePin[]) => {
    if (JSON.stringify(next) !== JSON.stringify(readReferencePins())) writeReferencePins(next);
    else setPins(next);
  };
  return [pins, onPinsChange];
}

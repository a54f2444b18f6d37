import { useEffect, useState } from 'react';
import { getAppVersion } from './appInfo';

export function useVersion(): { version: string | null; isLoading: boolean } {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void getAppVersion().then((v) => live && setVersion(v));
    return () => {
      live = false;
    };
  }, []);
  return { version, isLoading: version === null };
}

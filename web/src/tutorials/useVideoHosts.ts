// The video hosts of the program's settings, once they are known (until then none).
import { useEffect, useState } from 'react';
import { NO_VIDEO_HOSTS, readVideoHosts, type VideoHosts } from './videoHosts';

export function useVideoHosts(): VideoHosts {
  const [hosts, setHosts] = useState<VideoHosts>(NO_VIDEO_HOSTS);
  useEffect(() => {
    let alive = true;
    void readVideoHosts().then((h) => {
      if (alive) setHosts(h);
    });
    return () => {
      alive = false;
    };
  }, []);
  return hosts;
}

import { useEffect, useState } from 'react';
import { MicTest, type MicTestEnv, type MicTestState } from './micTest';
import { browserMicTestEnv } from './webAudio';

// One microphone test per mounted page; closing the page ends it and frees the microphone.
export function useMicTest(env?: MicTestEnv): { state: MicTestState; test: MicTest } {
  const [state, setState] = useState<MicTestState | null>(null);
  const [test] = useState(() => new MicTest(env ?? browserMicTestEnv(), setState));
  useEffect(() => {
    test.attach();
    return () => test.dispose();
  }, [test]);
  return { state: state ?? test.current, test };
}

// The page's sign-in state: who is signed in, whether that is still being found out, and the
// sign-in operations. Created once per page, around the routes.
import type { Session, User } from '@supabase/supabase-js';
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { initAuth, sendLoginCode, settledSession, signOut as endSession, verifyLoginCode, type SignOutOptions } from './auth';
import { exposeForAutomation } from './automation';
import { isAuthConfigured } from './client';
import { sessionHooks } from './hooks';

export interface AuthState {
  configured: boolean;
  // True until the first authentication callback.
  loading: boolean;
  user: User | null;
  session: Session | null;
  isSignedIn: boolean;
  sendCode(email: string): Promise<void>;
  verifyCode(email: string, code: string): Promise<Session>;
  signOut(options?: SignOutOptions): Promise<void>;
}

const AuthContext = createContext<AuthState | null>(null);

interface Snapshot {
  loading: boolean;
  user: User | null;
  session: Session | null;
}

// Known from the first render when the page read the session before rendering and that read is
// in; otherwise still being found out.
function firstSnapshot(): Snapshot {
  const settled = settledSession();
  return settled ? { loading: false, ...settled } : { loading: true, user: null, session: null };
}

export function AuthProvider({ children }: { children?: ReactNode }) {
  const [snapshot, setSnapshot] = useState<Snapshot>(firstSnapshot);
  const lastUserId = useRef<string | null>(null);

  useEffect(() => {
    exposeForAutomation();
    const hooks = sessionHooks();
    // Both start at most once per page whatever the number of mounts.
    hooks.startSyncManager();
    hooks.startSyncedKv();
    let stop: (() => void) | null = null;
    let gone = false;
    initAuth(({ user, session }) => {
      if (gone) return;
      setSnapshot({ loading: false, user, session });
      if (session) hooks.warmPrompts(true);
      if (user && user.id !== lastUserId.current) {
        lastUserId.current = user.id;
        hooks.scheduleSync(500);
        hooks.loadOnboarding(user.id);
      } else if (!user) {
        lastUserId.current = null;
      }
    }).then(
      (unsubscribe) => {
        if (gone) unsubscribe();
        else stop = unsubscribe;
      },
      (reason: unknown) => {
        // No client (the settings could not be read): show the sign-in screen, whose operations
        // report the cause.
        console.error('Sign-in state unavailable:', reason);
        if (!gone) setSnapshot({ loading: false, user: null, session: null });
      },
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  const signOut = useCallback(async (options?: SignOutOptions) => {
    await endSession(options);
    setSnapshot((s) => ({ ...s, user: null, session: null }));
  }, []);

  const value = useMemo<AuthState>(
    () => ({
      configured: isAuthConfigured(),
      loading: snapshot.loading,
      user: snapshot.user,
      session: snapshot.session,
      isSignedIn: snapshot.user !== null,
      sendCode: sendLoginCode,
      verifyCode: verifyLoginCode,
      signOut,
    }),
    [snapshot, signOut],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthState {
  const state = useContext(AuthContext);
  if (!state) throw new Error('useAuth must be used within an AuthProvider');
  return state;
}

// Every authentication operation of the page: e-mail one-time codes, the support sign-in as
// another user, the session and its access token, and sign-out.
import type { AuthError, Session, SupabaseClient, User } from '@supabase/supabase-js';
import { getBackendClient, setCachedToken } from './client';
import { sessionHooks } from './hooks';
import { readLocal, removeLocal, writeLocal } from './storage';

// The e-mail of the user whose account a support session is using. It is kept in local storage,
// next to the session itself, so the banner stays for as long as that session does (a restart
// included); every path that ends the session removes it.
export const IMPERSONATE_FLAG = 'tv_impersonating_email';

export const AUTH_NOT_CONFIGURED = 'Auth is not configured.';
export const NO_SESSION_AFTER_VERIFY = 'No session returned after verification.';
export const IMPERSONATION_NO_SESSION = "That code didn't produce a session — it may have expired or already been used.";

export interface AuthSnapshot {
  user: User | null;
  session: Session | null;
}

export type AuthListener = (state: AuthSnapshot) => void;

async function backend(): Promise<SupabaseClient> {
  try {
    return await getBackendClient();
  } catch (reason) {
    console.error('Hosted backend client unavailable:', reason);
    throw new Error(AUTH_NOT_CONFIGURED);
  }
}

function fail(error: AuthError | Error): never {
  throw new Error(error.message);
}

export async function sendLoginCode(email: string): Promise<void> {
  const client = await backend();
  const { error } = await client.auth.signInWithOtp({ email: email.trim(), options: { shouldCreateUser: true } });
  if (error) fail(error);
}

export async function verifyLoginCode(email: string, code: string): Promise<Session> {
  const client = await backend();
  const { data, error } = await client.auth.verifyOtp({ email: email.trim(), token: code.trim(), type: 'email' });
  if (error) fail(error);
  const session = data.session;
  if (!session) throw new Error(NO_SESSION_AFTER_VERIFY);
  setCachedToken(session.access_token);
  try {
    const { error: rpcError } = await client.rpc('record_login');
    if (rpcError) console.warn('record_login failed (non-fatal):', rpcError.message);
  } catch (reason) {
    console.warn('record_login failed (non-fatal):', reason);
  }
  return session;
}

export async function redeemImpersonationToken(code: string): Promise<Session> {
  const client = await backend();
  const { data, error } = await client.auth.verifyOtp({ token_hash: code.trim(), type: 'magiclink' });
  if (error) fail(error);
  const session = data.session;
  if (!session) throw new Error(IMPERSONATION_NO_SESSION);
  setCachedToken(session.access_token);
  setImpersonatedEmail(session.user?.email || 'another user');
  return session;
}

export function getImpersonatedEmail(): string | null {
  return readLocal(IMPERSONATE_FLAG);
}

const markerListeners = new Set<() => void>();

function setImpersonatedEmail(email: string | null): void {
  if (email === getImpersonatedEmail()) return;
  if (email === null) removeLocal(IMPERSONATE_FLAG);
  else writeLocal(IMPERSONATE_FLAG, email);
  for (const listener of [...markerListeners]) listener();
}

// Calls `listener` whenever the support marker changes, in this window or another one.
export function subscribeImpersonation(listener: () => void): () => void {
  markerListeners.add(listener);
  const onStorage = (e: StorageEvent) => {
    if (e.key === null || e.key === IMPERSONATE_FLAG) listener();
  };
  const target = typeof window === 'undefined' ? null : window;
  target?.addEventListener('storage', onStorage);
  return () => {
    markerListeners.delete(listener);
    target?.removeEventListener('storage', onStorage);
  };
}

export async function getSession(): Promise<Session | null> {
  const client = await backend();
  const { data, error } = await client.auth.getSession();
  const session = error ? null : data.session;
  setCachedToken(session?.access_token ?? null);
  return session;
}

export async function getAccessToken(): Promise<string | null> {
  return (await getSession())?.access_token ?? null;
}

let refreshing: Promise<string | null> | null = null;

// One refresh at a time per page: callers that arrive while one runs share its result, so two
// requests rejected together do not spend the same refresh token twice.
export function refreshAccessToken(): Promise<string | null> {
  if (!refreshing) {
    refreshing = (async () => {
      try {
        const client = await backend();
        const { data, error } = await client.auth.refreshSession();
        const token = error ? null : (data.session?.access_token ?? null);
        if (token) setCachedToken(token);
        return token;
      } catch {
        return null;
      }
    })().finally(() => {
      refreshing = null;
    });
  }
  return refreshing;
}

let signingOut: Promise<void> | null = null;

// True while a sign-out runs, so a request failing inside its own last synchronisation does not
// start another sign-out (which would wait on the first one for ever).
export function isSigningOut(): boolean {
  return signingOut !== null;
}

export interface SignOutOptions {
  // Leave out the last synchronisation: after the account was deleted there is nothing to send
  // the local rows to, and sending them would hand them to the account being erased.
  skipSync?: boolean;
}

export function signOut(options: SignOutOptions = {}): Promise<void> {
  if (signingOut) return signingOut;
  signingOut = (async () => {
    if (!options.skipSync) {
      try {
        await sessionHooks().runSync();
      } catch (reason) {
        console.warn('Pre-sign-out sync failed; unsynced local changes may be lost:', reason);
      }
    }
    const client = await backend();
    const support = readLocal(IMPERSONATE_FLAG) !== null;
    const { error } = await client.auth.signOut();
    if (error) fail(error);
    // Only once the session has ended: a sign-out that failed leaves the support banner up for as
    // long as the other user's session goes on.
    setImpersonatedEmail(null);
    setCachedToken(null);
    if (support) {
      try {
        await sessionHooks().clearLocalUserData();
      } catch (reason) {
        console.warn("Clearing the support session's local data failed:", reason);
      }
    }
  })().finally(() => {
    signingOut = null;
  });
  return signingOut;
}

function observe(session: Session | null, listener: AuthListener): void {
  setCachedToken(session?.access_token ?? null);
  // A support marker never outlives the session it was made for.
  if (!session) setImpersonatedEmail(null);
  listener({ user: session?.user ?? null, session });
}

type SessionRead = Awaited<ReturnType<SupabaseClient['auth']['getSession']>>;

interface FirstRead {
  read: Promise<SessionRead>;
  // The session once the read is in (undefined until then, and when it failed).
  settled: Session | null | undefined;
  taken: boolean;
}

let firstRead: FirstRead | null = null;

// Starts reading the stored session before the page renders, for a window whose first frame
// waits on it: the sign-in state takes this read as its own first one (initAuth), and its first
// render finds the session here when the read is already in (settledSession).
export function startSessionRead(): void {
  if (firstRead) return;
  const started: FirstRead = { read: backend().then((client) => client.auth.getSession()), settled: undefined, taken: false };
  started.read.then(
    ({ data, error }) => {
      started.settled = error ? null : data.session;
      setCachedToken(started.settled?.access_token ?? null);
    },
    () => {},
  );
  firstRead = started;
}

// The sign-in state of the read started before the page rendered, once that read is in and until
// the sign-in state has taken it; null otherwise.
export function settledSession(): AuthSnapshot | null {
  if (!firstRead || firstRead.taken || firstRead.settled === undefined) return null;
  const session = firstRead.settled;
  return { user: session?.user ?? null, session };
}

// The read started before the page rendered, once; null when there is none or it failed.
function takeFirstRead(): Promise<SessionRead | null> | null {
  if (!firstRead || firstRead.taken) return null;
  firstRead.taken = true;
  return firstRead.read.catch(() => null);
}

// Reads the current session once, then follows every authentication event. Resolves with the
// function that ends the subscription. The first call takes the read started before the page
// rendered, if it went through; every other call reads afresh.
export async function initAuth(listener: AuthListener): Promise<() => void> {
  const early = takeFirstRead();
  const client = await backend();
  const { data, error } = (await early) ?? (await client.auth.getSession());
  observe(error ? null : data.session, listener);
  const { data: sub } = client.auth.onAuthStateChange((_event, session) => observe(session, listener));
  return () => sub.subscription.unsubscribe();
}

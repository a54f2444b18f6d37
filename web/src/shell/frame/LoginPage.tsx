import { Navigate, useSearchParams } from 'react-router';
import { SignIn, useAuth } from '../../backend';
import { FIRST_ROUTE_MARK, FirstFrameMark } from '../FirstFrameMark';
import { DRAG_REGION_ATTRIBUTE } from '../../bridge';
import { Spinner } from '../../ui';

import styles from './frame.module.css';
import { safeNext } from './navigation';

export function LoginPage() {
  const auth = useAuth();
  const [params] = useSearchParams();
  const next = safeNext(params.get('next'));
  if (!auth.configured || auth.isSignedIn) return <Navigate to={next} replace />;
  if (auth.loading) {
    return (
      <div className={styles.centered}>
        <Spinner />
      </div>
    );
  }
  return (
    <div className={styles.centered} data-testid="login-page" data-next={next}>
      <div className={styles.dragStrip} {...{ [DRAG_REGION_ATTRIBUTE]: '' }} />
      <SignIn />
      <FirstFrameMark name={FIRST_ROUTE_MARK} />
    </div>
  );
}

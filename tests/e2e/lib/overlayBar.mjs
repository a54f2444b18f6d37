// Clicks on the overlay's bar once it has settled. The bar moves its buttons while it settles:
// the update control shows (a spinner) while the start-up update check runs and goes again when
// there is nothing to offer, and the window takes back its width when the panel closes, so the
// centred bar shifts. A real click is aimed at the place the element had when the click was
// computed; sent while the bar moves, it lands beside the button and does nothing.
import { setTimeout as sleep } from 'node:timers/promises';

const PLACE = `const e = document.querySelector(arguments[0]);
  if (!e || document.querySelector('[data-testid="updater-control"][disabled]')) return null;
  const r = e.getBoundingClientRect();
  return [r.x, r.y, r.width, r.height, window.innerWidth, window.innerHeight].join(' ');`;

// Clicks `css` once no update check runs and the element has kept its place for `steadyMs`.
export async function clickInBar(s, css, { steadyMs = 400, timeoutMs = 20_000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let place = null;
  let since = Date.now();
  for (;;) {
    const now = await s.executeSync(PLACE, [css]);
    if (now === null || now !== place) {
      place = now;
      since = Date.now();
    } else if (Date.now() - since >= steadyMs) {
      break;
    }
    if (Date.now() > deadline) throw new Error(`${css} did not hold its place in the bar within ${timeoutMs} ms (last: ${place})`);
    await sleep(50);
  }
  await s.click(await s.find(css));
}

import { writeFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { startServer } from './lib/server.mjs';
import { signIn } from './lib/signIn.mjs';
import { startTavelin } from './lib/webdriver.mjs';
const srv = await startServer();
const app = await startTavelin({ profile: 'shots', env: srv.appEnv });
const s = app.session;
try {
  await signIn(s, srv, 'shots@example.com');
  await s.waitFor('[data-testid="dashboard-frame"]', 20000);
  await s.request('POST', '/window/rect', { width: 1280, height: 1000 }).catch(() => {});
  const shot = async (url, name, scroll = 0, click) => {
    await s.navigate('tavelin://localhost' + url);
    await sleep(1500);
    if (click) { await s.executeSync(`[...document.querySelectorAll('[role=tab]')].find(t => t.textContent.startsWith(${JSON.stringify(click)}))?.click(); return 1;`); await sleep(800); }
    if (scroll) { await s.executeSync(`const el=[...document.querySelectorAll('*')].find(e=>e.scrollHeight>e.clientHeight+50 && getComputedStyle(e).overflowY!=='visible'); if(el) el.scrollTop=${scroll}; return 1;`); await sleep(500); }
    const png = await s.request('GET', '/screenshot');
    writeFileSync(`/tmp/shot-${name}.png`, Buffer.from(png, 'base64'));
  };
  await shot('/tutorials', 'home');
  await shot('/tutorials', 'home2', 700);
  await shot('/tutorials', 'fullloop', 0, 'Full-Loop');
  await shot('/tutorials', 'product', 300, 'Product');
  await shot('/tutorials/coding', 'track');
  await shot('/tutorials/coding/foundations/the-sliding-window', 'lesson', 0);
  await shot('/tutorials/coding/foundations/the-sliding-window', 'lesson2', 600);
  await shot('/tutorials/coding/hashing-counting-prefix-sums/prefix-sums', 'prefix', 200);
  await shot('/tutorials/consulting-case/case-archetypes/profitability', 'waterfall', 200);
  await shot('/tutorials/coding/sorting-and-selection/heaps', 'heap', 200);
} finally {
  await app.stop(); await srv.stop();
}

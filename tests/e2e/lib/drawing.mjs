// Drawing on the design canvas through WebDriver, as a hand does: pointer drags in small steps,
// the toolbar's tools, boxes with typed labels and arrows between them.
import { setTimeout as sleep } from 'node:timers/promises';
import { decodePng } from './png.mjs';

// `s` is the WebDriver session; `scope` a selector of the element that holds the workbench.
export function canvasHand(s, scope = '') {
  const pointer = (actions) => s.request('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
  const keys = (text) =>
    s.request('POST', '/actions', {
      actions: [
        {
          type: 'key',
          id: 'keyboard',
          actions: [...text].flatMap((c) => [
            { type: 'keyDown', value: c },
            { type: 'keyUp', value: c },
          ]),
        },
      ],
    });
  // A drag from one viewport point to another, in small steps as a hand moves. The canvas takes
  // pointer moves once a frame, so the hand rests before pressing and before letting go.
  const drag = (from, to) =>
    pointer([
      { type: 'pointerMove', x: Math.round(from.x), y: Math.round(from.y), duration: 0 },
      { type: 'pause', duration: 150 },
      { type: 'pointerDown', button: 0 },
      { type: 'pause', duration: 100 },
      ...Array.from({ length: 10 }, (_, k) => ({
        type: 'pointerMove',
        x: Math.round(from.x + ((to.x - from.x) * (k + 1)) / 10),
        y: Math.round(from.y + ((to.y - from.y) * (k + 1)) / 10),
        duration: 40,
      })),
      { type: 'pause', duration: 200 },
      { type: 'pointerUp', button: 0 },
    ]);
  // The toolbar's tools are radio inputs inside their labels; the label is what a user clicks.
  const tool = async (name) => s.click(await s.waitFor(`${scope} label:has([data-testid="toolbar-${name}"])`.trim(), 20_000));

  async function rectangle(box, label) {
    await tool('rectangle');
    await drag({ x: box.x, y: box.y }, { x: box.x + box.w, y: box.y + box.h });
    await sleep(200);
    // Enter on the selected box edits its label.
    await keys('\uE007');
    await sleep(200);
    await keys(label);
    await keys('\uE00C');
    await sleep(200);
  }

  // The rightmost dark (stroke-coloured) point of the row at viewport height `y` between `fromX`
  // and `toX`, as the screen shows it: where a drawn box really ends (a hand's drag ends where
  // it ends), or null.
  async function rightmostStroke(y, fromX, toX) {
    const png = decodePng(await s.screenshot());
    const scale = png.width / (await s.executeSync('return window.innerWidth;'));
    const row = Math.round(y * scale);
    let found = null;
    for (let x = Math.round(fromX * scale); x <= Math.round(toX * scale) && x < png.width; x++) {
      const i = (row * png.width + x) * 4;
      if (png.data[i] < 100 && png.data[i + 1] < 100 && png.data[i + 2] < 100) found = x / scale;
    }
    return found;
  }

  // An arrow from the box dragged out as `from` to the one dragged out as `to` (their drags in
  // viewport coordinates, as given to `rectangle`): from just inside the first box's right edge,
  // as drawn, to just inside the second's left edge, where an unfilled shape takes the binding.
  async function arrowBetween(from, to) {
    const y = from.y + 25;
    const right = await rightmostStroke(y, from.x, from.x + from.w + 30);
    if (right === null) throw new Error('the first box is not on the screen');
    await tool('arrow');
    await drag({ x: right - 4, y }, { x: to.x + 6, y: to.y + 25 });
    await keys('\uE00C');
  }

  return { pointer, keys, drag, tool, rectangle, arrowBetween };
}

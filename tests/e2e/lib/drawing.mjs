// Drawing on the design canvas through WebDriver, as a hand does: pointer drags in small steps,
// the toolbar's tools, boxes with typed labels and arrows between them.
import { setTimeout as sleep } from 'node:timers/promises';

// `s` is the WebDriver session; `scope` a selector of the element that holds the workbench.
export function canvasHand(s, scope = '') {
  const pointer = (actions) =>
    s.request('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
  const keys = (text) =>
    s.request('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [...text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }]) }],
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

  // An arrow between two boxes given in viewport coordinates, from near one's right edge to near
  // the other's left edge, where an unfilled shape takes the binding.
  async function arrow(a, b) {
    await tool('arrow');
    await drag({ x: a.x + a.width - 6, y: a.y + a.height / 2 }, { x: b.x + 6, y: b.y + b.height / 2 });
    await keys('\uE00C');
  }

  return { pointer, keys, drag, tool, rectangle, arrow };
}

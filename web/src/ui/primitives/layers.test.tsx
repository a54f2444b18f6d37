// One stacking order for every layered piece: whatever opened last is on top, toasts above all,
// the page's own chrome below every layer. Each is opened the way a user opens it, after what
// it sits in.
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Dialog, Menu, Popover, Tooltip, TooltipProvider } from '..';
import { installStyles, paintsAbove, topmostAt } from '../../test/stacking';
import { toast } from '../toast/toast';
import { Toaster } from '../toast/Toaster';

let removeStyles: () => void;
beforeEach(() => {
  removeStyles = installStyles();
});
afterEach(() => removeStyles());

const backdrop = () => document.querySelector('.dialogOverlay')!;
const dialogContent = () => document.querySelector('.dialogContent')!;

describe('layers', () => {
  it.each<[string, React.ReactNode, 'click' | 'hover']>([
    [
      'a popover',
      <Popover key="p" trigger={<button>open</button>}>
        <button>inner</button>
      </Popover>,
      'click',
    ],
    ['a menu', <Menu key="m" trigger={<button>open</button>} items={[{ label: 'inner', onSelect: () => {} }]} />, 'click'],
    [
      'a tooltip',
      <TooltipProvider key="t">
        <Tooltip content={<span>inner</span>}>
          <button>open</button>
        </Tooltip>
      </TooltipProvider>,
      'hover',
    ],
  ])('%s opened inside a dialog is above the dialog and its backdrop', async (_name, inner, how) => {
    const user = userEvent.setup();
    render(
      <Dialog open onOpenChange={() => {}} title="Outer">
        {inner}
      </Dialog>,
    );
    const opener = await screen.findByRole('button', { name: 'open' });
    await (how === 'hover' ? user.hover(opener) : user.click(opener));
    const shown = (await screen.findAllByText('inner')).at(-1)!;
    expect(topmostAt(shown)).toBe(shown);
    expect(paintsAbove(shown, dialogContent())).toBe(true);
  });

  it('a dialog opened from a popover is above the popover', async () => {
    const user = userEvent.setup();
    function ConfirmFromPopover() {
      const [confirming, setConfirming] = useState(false);
      return (
        <Popover trigger={<button>open</button>}>
          <button onClick={() => setConfirming(true)}>Delete…</button>
          <Dialog open={confirming} onOpenChange={setConfirming} title="Confirm" />
        </Popover>
      );
    }
    render(<ConfirmFromPopover />);
    await user.click(screen.getByRole('button', { name: 'open' }));
    const inPopover = await screen.findByRole('button', { name: 'Delete…' });
    await user.click(inPopover);
    await screen.findByText('Confirm');
    expect(paintsAbove(backdrop(), inPopover)).toBe(true);
    expect(topmostAt(dialogContent())).toBe(dialogContent());
  });

  it('a toast is above an open dialog', async () => {
    render(
      <>
        <Toaster />
        <Dialog open onOpenChange={() => {}} title="Outer" />
      </>,
    );
    act(() => toast('Saved'));
    const shown = await screen.findByText('Saved');
    expect(topmostAt(shown)).toBe(shown);
  });

  it('page chrome is below a dialog backdrop', async () => {
    const removeFrame = installStyles('shell/frame/frame.module.css');
    try {
      render(
        <>
          <div className="topRight">
            <button>Account</button>
          </div>
          <Dialog open onOpenChange={() => {}} title="Outer" />
        </>,
      );
      await screen.findByText('Outer');
      expect(topmostAt(screen.getByText('Account', { selector: 'button' }))).toBe(backdrop());
    } finally {
      removeFrame();
    }
  });
});

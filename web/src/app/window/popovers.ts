// Floating popovers of the UI primitives (menus, popovers, tooltips) are portalled into a
// wrapper element at the end of the body; that wrapper is how the overlay finds them.
export const POPOVER_WRAPPER_SELECTOR = '[data-radix-popper-content-wrapper]';

export function isPopoverOpen(doc: Document = document): boolean {
  return doc.querySelector(POPOVER_WRAPPER_SELECTOR) !== null;
}

import { useRef, useState, type ReactNode } from 'react';
import styles from './overlayTooltip.module.css';
import { tooltipBounds, tooltipShift } from './tooltipPlacement';

export interface OverlayTooltipProps {
  label: ReactNode;
  children: ReactNode;
  side?: 'bottom' | 'top';
  align?: 'center' | 'start' | 'end';
  wide?: boolean;
}

// The overlay's own tooltip: shown on hover only, never clipped by the bar's edges. Native
// tooltips are suppressed in the overlay, so this is the one the user sees.
export function OverlayTooltip({ label, children, side = 'bottom', align = 'center', wide = false }: OverlayTooltipProps) {
  const tip = useRef<HTMLSpanElement>(null);
  const [shift, setShift] = useState(0);

  const onEnter = () => {
    const el = tip.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    // Measured where it would sit without a shift.
    const left = r.left - shift;
    setShift(tooltipShift({ left, right: left + r.width }, tooltipBounds(el)));
  };

  const classes = [styles.tooltip, styles[`tooltip_${side}`], styles[`tooltip_${align}`], wide && styles.tooltipWide].filter(Boolean).join(' ');
  return (
    <span className={styles.tooltipAnchor} onMouseEnter={onEnter} onMouseLeave={() => setShift(0)}>
      {children}
      <span ref={tip} role="tooltip" className={classes} style={{ '--tooltip-shift': `${shift}px` } as React.CSSProperties}>
        {label}
      </span>
    </span>
  );
}

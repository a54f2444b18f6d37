// Choosing the days the recaps list shows: presets, or a start and an end picked on a calendar.
import dayjs from 'dayjs';
import { CalendarDays, ChevronLeft, ChevronRight } from 'lucide-react';
import { Popover as P } from 'radix-ui';
import { useState } from 'react';
import { ALL_TIME, calendarDays, clickDay, footerText, openingMonth, presets, rangeLabel, type DateRange } from './dateRange';
import styles from './list.module.css';

const WEEKDAYS = ['Su', 'Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa'];

export function DateRangePicker({ value, onChange }: { value: DateRange; onChange: (range: DateRange) => void }) {
  const [open, setOpen] = useState(false);
  const [month, setMonth] = useState<Date>(() => openingMonth(value, new Date()));
  const now = new Date();

  const onOpenChange = (next: boolean) => {
    if (next) setMonth(openingMonth(value, new Date()));
    setOpen(next);
  };

  const from = value.from ? dayjs(value.from) : null;
  const to = value.to ? dayjs(value.to) : null;

  return (
    <P.Root open={open} onOpenChange={onOpenChange}>
      <P.Trigger asChild>
        <button type="button" className={styles.rangeButton} data-testid="date-range">
          <CalendarDays size={14} aria-hidden="true" />
          {rangeLabel(value, now)}
        </button>
      </P.Trigger>
      <P.Portal>
        <P.Content className={styles.picker} sideOffset={6} align="end" data-testid="date-range-picker">
          <div className={styles.presets}>
            {presets(now).map((p) => (
              <button
                key={p.label}
                type="button"
                onClick={() => {
                  onChange(p.range);
                  setOpen(false);
                }}
              >
                {p.label}
              </button>
            ))}
          </div>
          <div className={styles.calendar}>
            <div className={styles.monthRow}>
              <button type="button" aria-label="Previous month" onClick={() => setMonth(dayjs(month).subtract(1, 'month').toDate())}>
                <ChevronLeft size={14} aria-hidden="true" />
              </button>
              <span className={styles.monthTitle}>{dayjs(month).format('MMMM YYYY')}</span>
              <button type="button" aria-label="Next month" onClick={() => setMonth(dayjs(month).add(1, 'month').toDate())}>
                <ChevronRight size={14} aria-hidden="true" />
              </button>
            </div>
            <div className={styles.grid} role="grid">
              {WEEKDAYS.map((d) => (
                <span key={d} className={styles.weekday}>
                  {d}
                </span>
              ))}
              {calendarDays(month).map((day) => {
                const d = dayjs(day);
                const selected = (from && d.isSame(from, 'day')) || (to && d.isSame(to, 'day'));
                const inside = from && to && d.isAfter(from, 'day') && d.isBefore(to, 'day');
                return (
                  <button
                    key={d.format('YYYY-MM-DD')}
                    type="button"
                    className={styles.day}
                    data-outside={d.month() !== dayjs(month).month() ? '' : undefined}
                    data-selected={selected ? '' : undefined}
                    data-inside={inside ? '' : undefined}
                    aria-label={d.format('MMMM D, YYYY')}
                    onClick={() => onChange(clickDay(value, day))}
                  >
                    {d.date()}
                  </button>
                );
              })}
            </div>
            <div className={styles.pickerFooter}>
              <span>{footerText(value, now)}</span>
              <button type="button" className={styles.link} onClick={() => onChange(ALL_TIME)}>
                Clear
              </button>
            </div>
          </div>
        </P.Content>
      </P.Portal>
    </P.Root>
  );
}

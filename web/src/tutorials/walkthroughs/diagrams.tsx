// The framework diagram of each interview type: a small drawing and its one-line caption.
import type { ReactNode } from 'react';
import type { TrackKey } from '../pipeline/types';
import styles from './walkthroughs.module.css';

type Tone = 'plain' | 'accent' | 'soft';

function Box({
  x,
  y,
  w,
  h,
  tone = 'plain',
  children,
  sub,
  small,
}: {
  x: number;
  y: number;
  w: number;
  h: number;
  tone?: Tone;
  children: ReactNode;
  sub?: string;
  small?: boolean;
}) {
  return (
    <g>
      <rect x={x} y={y} width={w} height={h} rx={8} className={styles[`box_${tone}`]} />
      <text
        x={x + w / 2}
        y={sub ? y + h / 2 - 4 : y + h / 2 + 5}
        textAnchor="middle"
        className={[tone === 'accent' ? styles.labelOnAccent : styles.label, small && styles.small].filter(Boolean).join(' ')}
      >
        {children}
      </text>
      {sub && (
        <text x={x + w / 2} y={y + h / 2 + 14} textAnchor="middle" className={styles.sub}>
          {sub}
        </text>
      )}
    </g>
  );
}

function Arrow({ x1, y1, x2, y2 }: { x1: number; y1: number; x2: number; y2: number }) {
  return <line x1={x1} y1={y1} x2={x2} y2={y2} className={styles.arrow} markerEnd="url(#tv-fw-arrow)" />;
}

function Frame({ label, height, children }: { label: string; height: number; children: ReactNode }) {
  return (
    <svg viewBox={`0 0 720 ${height}`} role="img" aria-label={label} className={styles.svg}>
      <defs>
        <marker id="tv-fw-arrow" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse">
          <path d="M0,0 L10,5 L0,10 z" className={styles.arrowHead} />
        </marker>
      </defs>
      {children}
    </svg>
  );
}

// Boxes in a row joined by arrows.
function Chain({ items, y = 40, h = 64, accent = -1 }: { items: { label: string; sub?: string }[]; y?: number; h?: number; accent?: number }) {
  const gap = 18;
  const w = (720 - 20 - gap * (items.length - 1)) / items.length;
  return (
    <>
      {items.map((item, k) => {
        const x = 10 + k * (w + gap);
        return (
          <g key={item.label}>
            <Box x={x} y={y} w={w} h={h} tone={k === accent ? 'accent' : k % 2 ? 'soft' : 'plain'} sub={item.sub}>
              {item.label}
            </Box>
            {k < items.length - 1 && <Arrow x1={x + w + 2} y1={y + h / 2} x2={x + w + gap - 2} y2={y + h / 2} />}
          </g>
        );
      })}
    </>
  );
}

export const BEHAVIORAL_DIAGRAM = (
  <Frame label="STAR: Situation, Task, Action, Result, in a row" height={144}>
    <Chain
      items={[
        { label: 'Situation', sub: 'one line of context' },
        { label: 'Task', sub: 'what was yours' },
        { label: 'Action', sub: 'what you did' },
        { label: 'Result', sub: 'numbers + lesson' },
      ]}
      accent={2}
    />
  </Frame>
);

export const SYSTEM_DESIGN_DIAGRAM = (
  <Frame label="A request flows from the client to a load balancer, to app servers, then to a cache and a database" height={220}>
    <Box x={10} y={78} w={110} h={56}>
      Client
    </Box>
    <Arrow x1={122} y1={106} x2={168} y2={106} />
    <Box x={170} y={78} w={130} h={56} tone="soft">
      Load balancer
    </Box>
    <Arrow x1={302} y1={106} x2={348} y2={106} />
    <Box x={350} y={20} w={130} h={48} tone="accent">
      App server
    </Box>
    <Box x={350} y={82} w={130} h={48} tone="accent">
      App server
    </Box>
    <Box x={350} y={144} w={130} h={48} tone="accent">
      App server
    </Box>
    <Arrow x1={482} y1={80} x2={568} y2={56} />
    <Arrow x1={482} y1={130} x2={568} y2={158} />
    <Box x={570} y={28} w={140} h={56} tone="soft" sub="hot keys">
      Cache
    </Box>
    <Box x={570} y={130} w={140} h={56} sub="source of truth">
      Database
    </Box>
  </Frame>
);

export const CODING_DIAGRAM = (
  <Frame label="A three-character sliding window moving across the string abcabcbb" height={170}>
    {'abcabcbb'.split('').map((c, k) => (
      <Box key={k} x={60 + k * 76} y={50} w={64} h={56} tone={k >= 1 && k <= 3 ? 'accent' : 'plain'}>
        {c}
      </Box>
    ))}
    <rect x={130} y={40} width={232} height={76} rx={10} className={styles.window} />
    <text x={138} y={34} className={styles.sub}>
      left
    </text>
    <text x={318} y={34} className={styles.sub}>
      right
    </text>
    <Arrow x1={246} y1={136} x2={330} y2={136} />
    <text x={246} y={158} className={styles.sub}>
      the window slides one step at a time
    </text>
  </Frame>
);

export const PRODUCT_DIAGRAM = (
  <Frame label="CIRCLES: comprehend, identify, report, cut, list, evaluate, summarize" height={150}>
    <Chain
      items={[
        { label: 'C', sub: 'comprehend' },
        { label: 'I', sub: 'identify' },
        { label: 'R', sub: 'report' },
        { label: 'C', sub: 'cut' },
        { label: 'L', sub: 'list' },
        { label: 'E', sub: 'evaluate' },
        { label: 'S', sub: 'summarize' },
      ]}
      h={70}
    />
  </Frame>
);

export const ENGINEERING_MANAGER_DIAGRAM = (
  <Frame label="STAR with a repeatable Action step: measure, change, review, and repeat" height={200}>
    <Chain items={[{ label: 'Situation' }, { label: 'Task' }, { label: 'Action', sub: 'a process' }, { label: 'Result' }]} y={24} accent={2} />
    <path d="M 430 92 C 430 170, 270 170, 270 92" className={styles.loop} markerEnd="url(#tv-fw-arrow)" />
    <text x={350} y={186} textAnchor="middle" className={styles.sub}>
      measure → change one mechanism → review → repeat
    </text>
  </Frame>
);

export const FULL_LOOP_DIAGRAM = (
  <Frame label="Seven parts in four moves: your story, their business, your evidence in four proof stories, the offer" height={210}>
    <Chain items={[{ label: 'Your story' }, { label: 'Their business' }, { label: 'Your evidence' }, { label: 'The offer' }]} y={20} h={52} accent={2} />
    {[
      ['1 Your story', 10],
      ['2 Why us', 190],
      ['3 Their business', 190],
    ].map(([label, x], k) => (
      <text key={label as string} x={(x as number) + 8} y={100 + (k === 2 ? 18 : 0)} className={styles.sub}>
        {label}
      </text>
    ))}
    {['Impact', 'Judgment', 'People', 'Failure'].map((label, k) => (
      <Box key={label} x={370 + (k % 2) * 82} y={92 + Math.floor(k / 2) * 50} w={78} h={42} tone="soft" small>
        {label}
      </Box>
    ))}
    <text x={378} y={204} className={styles.sub}>
      4 proof stories · 5 how you work
    </text>
    <text x={558} y={100} className={styles.sub}>
      6 Your questions
    </text>
    <text x={558} y={118} className={styles.sub}>
      7 The close
    </text>
  </Frame>
);

export const CONSULTING_CASE_DIAGRAM = (
  <Frame label="The profitability tree: profit splits into revenue and cost; revenue into price and volume; cost into fixed and variable" height={250}>
    <Box x={290} y={10} w={140} h={50} tone="accent">
      Profit
    </Box>
    <Arrow x1={330} y1={62} x2={200} y2={104} />
    <Arrow x1={390} y1={62} x2={520} y2={104} />
    <Box x={120} y={106} w={160} h={50} tone="soft">
      Revenue
    </Box>
    <Box x={440} y={106} w={160} h={50} tone="soft">
      Cost
    </Box>
    <Arrow x1={170} y1={158} x2={100} y2={190} />
    <Arrow x1={230} y1={158} x2={290} y2={190} />
    <Arrow x1={490} y1={158} x2={430} y2={190} />
    <Arrow x1={550} y1={158} x2={620} y2={190} />
    <Box x={30} y={192} w={130} h={46}>
      Price
    </Box>
    <Box x={230} y={192} w={130} h={46}>
      Volume
    </Box>
    <Box x={370} y={192} w={130} h={46}>
      Fixed
    </Box>
    <Box x={560} y={192} w={130} h={46}>
      Variable
    </Box>
  </Frame>
);

export const FINANCE_DIAGRAM = (
  <Frame label="An LBO in order: sources and uses, operating case, debt paydown, exit, IRR and MOIC" height={150}>
    <Chain
      items={[
        { label: 'Sources & uses', sub: 'debt + equity' },
        { label: 'Operating case', sub: 'EBITDA, cash' },
        { label: 'Debt paydown', sub: 'cash sweep' },
        { label: 'Exit', sub: 'EV − net debt' },
        { label: 'IRR & MOIC', sub: 'the return' },
      ]}
      h={72}
      accent={4}
    />
  </Frame>
);

export const DATA_SCIENCE_DIAGRAM = (
  <Frame label="An A/B test in order: metric, randomisation unit, power and duration, validate, read the interval and decide" height={150}>
    <Chain
      items={[
        { label: 'Metric', sub: 'primary + guardrails' },
        { label: 'Unit', sub: 'who is randomised' },
        { label: 'Power', sub: 'size + stop rule' },
        { label: 'Validate', sub: 'SRM, logging' },
        { label: 'Decide', sub: 'read the interval' },
      ]}
      h={72}
      accent={2}
    />
  </Frame>
);

export const DIAGRAM: Record<TrackKey, ReactNode> = {
  behavioral: BEHAVIORAL_DIAGRAM,
  system_design: SYSTEM_DESIGN_DIAGRAM,
  coding: CODING_DIAGRAM,
  product: PRODUCT_DIAGRAM,
  engineering_manager: ENGINEERING_MANAGER_DIAGRAM,
  full_loop: FULL_LOOP_DIAGRAM,
  consulting_case: CONSULTING_CASE_DIAGRAM,
  finance: FINANCE_DIAGRAM,
  data_science: DATA_SCIENCE_DIAGRAM,
};

export const CAPTION: Record<TrackKey, string> = {
  behavioral: 'The STAR shape: every strong behavioral answer follows this order.',
  system_design: 'Where each piece of the design sits, and how a request flows through it.',
  coding: 'The sliding window: two pointers marking a valid, unique-character range.',
  product: 'CIRCLES: comprehend, identify, report, cut, list, evaluate, summarize, in order.',
  engineering_manager: 'Same STAR shape, but the Action step is a repeatable process, not a one-off.',
  full_loop: 'Seven parts, four moves, and the four proof stories in the middle carry the weight.',
  consulting_case: 'The profitability tree: break profit down until one branch explains the problem.',
  finance: 'An LBO in five moves. Do them in this order and the model never contradicts itself.',
  data_science: 'Design the experiment before you run it: the stopping rule is decided at step 3, not step 5.',
};

export function FrameworkDiagram({ topic }: { topic: TrackKey }) {
  return (
    <figure className={styles.diagram} data-topic={topic}>
      {DIAGRAM[topic]}
      <figcaption className={styles.caption}>{CAPTION[topic]}</figcaption>
    </figure>
  );
}

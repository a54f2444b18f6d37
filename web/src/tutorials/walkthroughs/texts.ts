// The worked walkthroughs of the tutorials page: one realistic question per interview type,
// answered step by step. They are catalogue texts, so the hosted table can replace them.
import type { TrackKey } from '../pipeline/types';

export const BEHAVIORAL_WALKTHROUGH = `### Step 1: The question
"Tell me about a time you disagreed with a decision your manager made."

The interviewer is not collecting gossip about your manager. They are checking whether you can disagree in a way that keeps the work moving and the relationship intact, and whether you can commit once a decision is made.

### Step 2: Situation: one sentence of context
**What is being tested:** whether you can set a scene without drowning the listener.

**Weak answers** spend a minute on the org chart, the product history and who sat where.

**Strong version:** "Last spring my manager decided to ship our billing migration in one cut-over weekend; I was the engineer who owned the data-copy job."

### Step 3: Task: what was yours to do
**What is being tested:** ownership. Were you a bystander with opinions, or did you have a stake?

**Weak answers** say "we" throughout, so nobody can tell what you did.

**Strong version:** "My job was to make the copy safe. I believed a single cut-over risked a day of wrong invoices, and it was on me to say so with evidence, not a feeling."

### Step 4: Action: how you disagreed
**What is being tested:** the mechanics of disagreement: data, timing, private before public, an alternative instead of a veto.

**Weak answers** either caved ("I raised it once and let it go") or escalated around the manager.

**Strong version:** "I replayed last month's invoices through the new system and found 0.4% differed. I took that to my manager one on one, proposed a two-week dual-run with a daily diff, and offered to own the extra work. She agreed to the dual-run for the top 50 accounts only. I said I still preferred all accounts, then committed fully to her version."

### Step 5: Result: numbers, then what you learned
**What is being tested:** impact and reflection.

**Weak answers** end on "and it went well."

**Strong version:** "The dual-run caught a rounding bug that would have mis-billed 1,200 customers. We shipped a week later than planned with zero billing tickets. I learned to bring a cheaper alternative with the objection: it turned a yes-or-no argument into a choice between plans."

### Step 6: Why this answer works
It follows the STAR order, so the listener never gets lost. The disagreement is about the work, not the person. It shows evidence, a private conversation, an alternative, and commitment after the call went partly the other way. It ends with a number and a lesson the interviewer can picture you applying on their team.`;

export const SYSTEM_DESIGN_WALKTHROUGH = `### Step 1: The question
"Design a URL shortener like the ones used in social posts."

This round measures how you structure an open problem: requirements first, numbers second, a simple design third, and depth where the interviewer pushes.

### Step 2: Requirements and scope
**What is being tested:** whether you ask before you draw.

**Weak answers** start drawing Kafka in the first minute.

**Strong version:** "Functional: create a short link, redirect to the long URL, optional expiry, basic click counts. Non-functional: redirects must be fast (p99 under 50 ms) and highly available; creating links can be slower. Out of scope: user accounts and link editing."

### Step 3: Back-of-the-envelope numbers
**What is being tested:** whether the numbers drive the design.

**Weak answers** skip the arithmetic or produce numbers they never use.

**Strong version:** "100 million new links a month is about 40 writes a second. At 100 reads per write, about 4,000 redirects a second, peaks of 20,000. Each record is about 500 bytes, so 5 years is 6 billion links, about 3 TB. Seven base-62 characters give 3.5 trillion codes: plenty."

### Step 4: The high-level design
**What is being tested:** a design that matches the numbers, with each box justified.

**Strong version:** clients reach a load balancer, stateless API servers handle create and redirect, a cache holds hot codes, and a key-value store holds code → URL. Reads dominate, so the cache does most of the work.

### Step 5: The deep dive: generating codes
**What is being tested:** depth on the one hard part.

**Weak answers** hash the URL and hope, without saying what happens on a collision.

**Strong version:** "I'd hand each API server a block of ids from a counter service, 10,000 at a time, and base-62 encode them. No collisions, no coordination per request, and a crashed server only wastes its block. If codes must not be guessable, I'd shuffle the id with a keyed permutation before encoding."

### Step 6: Scale, failure and trade-offs
**What is being tested:** whether you know where it breaks.

**Strong version:** "Redirects survive a database outage for cached codes. The counter service is a single point of failure, so it runs as a replicated pair and servers hold a spare block. Click counts go to a queue and are aggregated asynchronously, so a slow analytics store never slows a redirect. I chose 302 over 301 so that clicks stay countable, at the cost of browser caching."

### Step 7: Why this answer works
Every choice traces back to a stated requirement or a number. The design starts simple and adds parts only when the numbers or a failure mode demand them, and the trade-offs are said out loud rather than left for the interviewer to find.`;

export const CODING_WALKTHROUGH = `### Step 1: The question
"Given a string, return the length of the longest substring without repeating characters."

The interviewer is watching how you get from a brute force to a linear solution, and whether you can keep an invariant straight while you code.

### Step 2: Clarify and test by hand
**What is being tested:** whether you pin down the input before coding.

**Weak answers** start typing immediately.

**Strong version:** "Is the input ASCII or any Unicode? Can it be empty? For 'abcabcbb' the answer is 3 ('abc'); for 'bbbbb' it is 1; for '' it is 0."

### Step 3: Brute force, stated and costed
**What is being tested:** that you can produce a correct baseline and its cost.

**Strong version:** "Check every substring for duplicates: O(n²) substrings, O(n) to check each, so O(n³). Too slow for 10⁵ characters, but it tells me what 'valid' means: a range with no repeated character."

### Step 4: The sliding window
**What is being tested:** spotting that validity is monotonic: if a range is valid, every range inside it is valid.

**Strong version:** "Keep a window [left, right] that is always valid. Move right one step at a time; when the new character is already inside the window, move left past its previous position. Remember the last index of each character in a map."

### Step 5: Code it with the invariant visible
**What is being tested:** clean code that matches the explanation.

\`\`\`javascript
function lengthOfLongestSubstring(s) {
  const last = new Map(); // character -> last index seen
  let left = 0;
  let best = 0;
  for (let right = 0; right < s.length; right++) {
    const seen = last.get(s[right]);
    if (seen !== undefined && seen >= left) left = seen + 1; // keep the window valid
    last.set(s[right], right);
    best = Math.max(best, right - left + 1);
  }
  return best;
}
\`\`\`

### Step 6: Test, then state the cost
**What is being tested:** whether you verify instead of declaring victory.

**Strong version:** walk 'abba' by hand: the check \`seen >= left\` stops the left edge from moving backwards when the second 'a' arrives. Then: "O(n) time, each index enters and leaves the window once; O(k) space for k distinct characters."

### Step 7: Why this answer works
It moves in the order interviewers score: clarify, baseline, insight, code, test, complexity. The invariant is named before the code is written, so the code reads as a direct translation of the idea, and the tricky case is found by testing rather than by luck.`;

export const PRODUCT_WALKTHROUGH = `### Step 1: The question
"How would you improve a public library's mobile app?"

A product-sense question. The interviewer wants a structured path from users to a prioritised solution, not a feature list.

### Step 2: Comprehend the situation
**What is being tested:** clarifying before designing.

**Strong version:** "Is this for a city library system with physical branches? Is the goal more members, more loans, or lower cost per loan? I'll assume the goal is more active borrowers, measured as members with a loan in the last 90 days."

### Step 3: Identify the customer
**What is being tested:** choosing a segment on purpose.

**Weak answers** design for "everyone".

**Strong version:** "Segments: parents borrowing for children, students who need study space, commuters who want e-books and audiobooks. Commuters are large, digitally active and poorly served by branch opening hours, so I'll focus there."

### Step 4: Report the customer's needs
**What is being tested:** real pain points, stated as needs.

**Strong version:** "Commuters give up when the audiobook they want has a six-week wait, they forget due dates, and they don't know what else they would like."

### Step 5: Cut through prioritisation
**What is being tested:** explicit criteria.

**Strong version:** "Wait times hurt most and most often, so they come first; reminders are cheap but small; discovery matters, but only once waits are solved."

### Step 6: List solutions
**What is being tested:** breadth, then depth.

**Strong version:** "One: show 'available now' alternatives next to every waitlisted title. Two: let a hold auto-borrow and download overnight when it comes free. Three: a shared family queue."

### Step 7: Evaluate trade-offs
**What is being tested:** honest costs.

**Strong version:** "Alternatives are cheap and use existing catalogue data; auto-borrow needs licence checks with the e-book vendor; the family queue is a bigger build. I recommend alternatives first, auto-borrow second."

### Step 8: Summarize and measure
**What is being tested:** a crisp close with metrics.

**Strong version:** "Ship 'available now' alternatives to commuters. North Star: 90-day active borrowers. Supporting: loans per active borrower, hold abandonment. Guardrail: vendor licence cost per loan."

### Step 9: Why this answer works
It follows CIRCLES in order, so every solution traces back to a chosen user and a named need, and the recommendation comes with a metric that would prove it right or wrong.`;

export const ENGINEERING_MANAGER_WALKTHROUGH = `### Step 1: The question
"Tell me about a time your team kept missing its commitments. What did you do?"

An engineering-manager behavioural question. The interviewer is listening for a repeatable management process, not a heroic weekend.

### Step 2: Situation and stakes
**What is being tested:** whether you frame the problem as a system.

**Strong version:** "My team of seven had hit 40% of its sprint commitments for a quarter, and the product group had stopped trusting our dates."

### Step 3: Task: what you owned
**What is being tested:** that you owned the outcome, not just the symptom.

**Strong version:** "My job was to make our estimates trustworthy again without burning the team out."

### Step 4: Action, part one: diagnose with data
**What is being tested:** diagnosis before prescription.

**Weak answers** jump to "we started working harder" or "I introduced story points".

**Strong version:** "I tagged every unfinished ticket from six sprints. 60% were interrupted by unplanned production work, not estimation errors."

### Step 5: Action, part two: the repeatable mechanism
**What is being tested:** a process that outlives you.

**Strong version:** "We set up a rotating on-call engineer who absorbed interrupts, capped planned work at 70% of capacity, and reviewed the interrupt log weekly with the platform team. I ran it for a quarter, then the team ran it without me."

### Step 6: Action, part three: people and stakeholders
**What is being tested:** that you managed upwards and sideways.

**Strong version:** "I showed the product lead the interrupt data and agreed one date per quarter that we would defend; I coached the on-call engineers to push back on non-urgent requests."

### Step 7: Result and reflection
**What is being tested:** measured outcomes and learning.

**Strong version:** "Commitment hit rate went from 40% to 85% in two quarters, and production interrupts fell by half once the platform team saw the log. I learned to measure before I change process."

### Step 8: Why this answer works
It is still STAR, but the Action is a loop the team can repeat: measure, change one mechanism, review. That is what separates a manager from a strong individual contributor in this round.`;

export const FULL_LOOP_WALKTHROUGH = `### Step 1: The final round, in seven parts
The final round is a conversation with a senior leader, often 45 to 60 minutes: (1) your story, (2) why this company, (3) their business, (4) four proof stories, (5) how you work, (6) your questions, (7) the close and the offer. The four moves behind it are your story, their business, your evidence and the offer.

### Step 2: Part 1: your story in two minutes
**What is being tested:** whether you can say who you are and where you are going.

**Weak answers** recite the résumé backwards.

**Strong version:** a through-line: "I've spent six years making payment systems reliable; I want to do that at a scale where reliability is the product."

### Step 3: Part 2: why this company
**What is being tested:** whether you chose them.

**Strong version:** two specifics from their public material tied to your through-line, not compliments.

### Step 4: Part 3: their business
**What is being tested:** commercial awareness.

**Strong version:** "Your growth is international; cross-border payments fail three times more often than domestic ones. That is the problem I want to work on."

### Step 5: Part 4, first proof story: impact
**What is being tested:** that you deliver results that matter to the business. One STAR story with a number the leader cares about.

### Step 6: Part 4, second proof story: judgment
**What is being tested:** a decision under uncertainty, with the trade-off stated.

### Step 7: Part 4, third and fourth proof stories: people and failure
**What is being tested:** how you work with others, and what you do when things go wrong. One story each, each ending in a lesson you still use.

### Step 8: Part 5: how you work
**What is being tested:** fit with the team's way of working. Answer with one concrete habit, not adjectives.

### Step 9: Parts 6 and 7: your questions, and the close
**What is being tested:** curiosity and intent.

**Strong version:** one question about the leader's biggest risk this year, one about how success in the role is measured, and a clear close: "I want this role; is there anything that would stop you recommending me?"

### Step 10: Why this answer works
The seven parts map onto four moves. The four proof stories carry the weight: everything before them sets them up, everything after them converts them into an offer.`;

export const CONSULTING_CASE_WALKTHROUGH = `### Step 1: The question
"Our client, a regional coffee chain, has seen profits fall 20% in two years while revenue is flat. What is going on?"

A profitability case. The interviewer is testing structure, arithmetic and synthesis, in that order.

### Step 2: Clarify the objective
**What is being tested:** whether you know what you are solving.

**Strong version:** "The goal is to find why profit fell and to recommend how to restore it. Same number of stores? Any change in the menu or pricing?" The interviewer says: same 80 stores, a price increase last year.

### Step 3: Structure: the profitability tree
**What is being tested:** a clear, exhaustive breakdown.

**Strong version:** "Profit is revenue minus costs. Revenue is price times volume; costs split into fixed (rent, salaries) and variable (beans, milk, cups). Revenue is flat, so either price rose while volume fell, or costs rose. I'll check costs first."

### Step 4: Follow the numbers
**What is being tested:** case math and prioritising the branch that explains the drop.

**Strong version:** the data shows variable cost per cup rose from $1.10 to $1.45 while volume fell 5%. "On 10 million cups, $0.35 more per cup is $3.5 million, which matches most of the fall."

### Step 5: Dig into the driver
**What is being tested:** going one level deeper.

**Strong version:** "Milk is 40% of variable cost, and the chain moved to a single supplier. Alternative milks also grew from 10% to 30% of drinks, and each costs $0.60 more, but the price list charges only $0.30 extra."

### Step 6: Synthesise and recommend
**What is being tested:** a top-down answer a partner could repeat.

**Strong version:** "Profit fell because the cost per cup rose 32%, mostly from under-priced alternative milks and a less favourable supply contract. Reprice the alternative-milk surcharge to cover cost, re-tender the milk contract, and watch volume for six weeks as a guardrail."

### Step 7: Why this answer works
The tree is exhaustive and simple, the numbers are used to eliminate branches rather than decorate them, and the recommendation opens with the answer, then the two actions, then the risk.`;

export const FINANCE_WALKTHROUGH = `### Step 1: The question
"Walk me through a simple LBO: we buy a company for 10x EBITDA of $100 million with 60% debt. What is our return after five years?"

The interviewer is testing whether you know the order of an LBO and can do the arithmetic in your head.

### Step 2: Sources and uses
**What is being tested:** the starting balance sheet.

**Strong version:** "Uses: $1,000 million purchase price. Sources: $600 million of debt and $400 million of sponsor equity."

### Step 3: The operating case
**What is being tested:** projecting the cash the company generates.

**Strong version:** "Assume EBITDA grows 5% a year to about $128 million in year 5, and about half of EBITDA becomes free cash flow after interest, taxes and capex: roughly $280 million over five years."

### Step 4: Debt paydown
**What is being tested:** that cash sweeps the debt.

**Strong version:** "All free cash flow repays debt, so net debt falls from $600 million to about $320 million."

### Step 5: The exit
**What is being tested:** exit value to equity value.

**Strong version:** "Exit at the same 10x: $1,280 million enterprise value, less $320 million of debt, leaves $960 million of equity."

### Step 6: IRR and MOIC
**What is being tested:** returns arithmetic.

**Strong version:** "MOIC is 960 / 400 = 2.4x. Over five years, 2x is about 15% a year and 3x about 25%, so 2.4x is about 19%."

### Step 7: Why this answer works
It follows the five moves in order, so every number comes from the one before it. It ends by naming the return drivers: EBITDA growth, debt paydown and no multiple expansion, which is the follow-up question the interviewer was about to ask.`;

export const DATA_SCIENCE_WALKTHROUGH = `### Step 1: The question
"We want to test a new checkout button. How would you design the experiment?"

The interviewer is testing whether you design before you run: metric, unit, power, validation, decision.

### Step 2: Choose the metric
**What is being tested:** a primary metric tied to the goal, plus guardrails.

**Weak answers** list every metric the dashboard has.

**Strong version:** "Primary: checkout conversion per visitor who reaches the cart. Guardrails: average order value and refund rate, so we don't win conversions by losing money."

### Step 3: Pick the randomisation unit
**What is being tested:** independence between units.

**Strong version:** "Randomise by user, not by session, so a returning user always sees the same button and is counted once."

### Step 4: Power and duration
**What is being tested:** sample size, and a stopping rule decided now.

**Strong version:** "Baseline conversion is 10%. To detect a 0.5-point lift with 80% power at 5% significance we need about 58,000 users per arm. At 20,000 cart visitors a day that is six days; I'd run two full weeks to cover weekly cycles, and we do not stop early because the numbers look good."

### Step 5: Validate before reading
**What is being tested:** trust checks.

**Strong version:** "Check the sample ratio: a 50/50 split that comes out 51/49 on 100,000 users is a red flag. Check that pre-period metrics match between arms and that logging fired in both."

### Step 6: Read the interval and decide
**What is being tested:** decisions from intervals, not p-values alone.

**Strong version:** "If the 95% interval for the lift is +0.2 to +0.8 points and the guardrails are flat, ship. If it spans zero, the effect is smaller than we can detect: don't ship, and don't rerun until the result changes."

### Step 7: Why this answer works
The stopping rule and the decision rule exist before any data does, which is what makes the result trustworthy. Every step answers the question an interviewer would otherwise ask next.`;

export const WALKTHROUGH_DEFAULT: Record<TrackKey, string> = {
  behavioral: BEHAVIORAL_WALKTHROUGH,
  system_design: SYSTEM_DESIGN_WALKTHROUGH,
  coding: CODING_WALKTHROUGH,
  product: PRODUCT_WALKTHROUGH,
  engineering_manager: ENGINEERING_MANAGER_WALKTHROUGH,
  full_loop: FULL_LOOP_WALKTHROUGH,
  consulting_case: CONSULTING_CASE_WALKTHROUGH,
  finance: FINANCE_WALKTHROUGH,
  data_science: DATA_SCIENCE_WALKTHROUGH,
};

export function WALKTHROUGH_KEY(topic: TrackKey): string {
  return `tutorial.${topic}.walkthrough`;
}

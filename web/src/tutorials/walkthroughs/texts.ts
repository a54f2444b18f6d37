// The worked walkthroughs of the tutorials page: one realistic question per interview type,
// answered step by step. Every step between the question and the closing one says what is being
// tested, what weak answers do and what the strong version sounds like. They are catalogue
// texts, so the hosted table can replace them.
import type { TrackKey } from '../pipeline/types';

export const BEHAVIORAL_WALKTHROUGH = `### Step 1: The question
"Tell me about a time you disagreed with a decision your manager made."

The interviewer is not collecting gossip about your manager. They are checking three things: whether you can disagree in a way that keeps the work moving and the relationship intact, whether your disagreement rests on evidence rather than taste, and whether you can commit once the decision is made, even when it goes partly against you. Most loops score this on a rubric with rows like "handles conflict constructively", "ownership" and "judgment", so every sentence you say either fills one of those rows or wastes time.

Budget about two and a half minutes: ten seconds of situation, fifteen of task, ninety of action, thirty of result and reflection. Pick a story where the stakes were real (money, customers, a deadline), where you had a stake of your own, and where the outcome was at least partly your manager's way. A story in which you were simply right and the manager simply wrong scores worse than one in which you both moved.

### Step 2: Situation: one sentence of context
**What is being tested:** whether you can set a scene without drowning the listener, and whether the stakes are clear enough that the disagreement matters.

**Weak answers** spend a minute on the org chart, the product's history and who sat where, so the interviewer is still waiting for the conflict when a third of the time has gone. Others go the opposite way and give no stakes at all ("we disagreed about a release date"), which leaves the listener unable to judge whether the disagreement was worth having.

**Strong version:** "Last spring my manager decided to ship our billing migration in one cut-over weekend. I was the engineer who owned the data-copy job, and the migration touched every invoice we send, about 40,000 a month." One sentence of who, one of what was at stake. Everything else can come out in follow-up questions if the interviewer wants it.

### Step 3: Task: what was yours to do
**What is being tested:** ownership. Were you a bystander with opinions, or did you have a stake and a responsibility? Interviewers also listen for whether you understood the manager's reasons before you argued against them.

**Weak answers** say "we" throughout, so nobody can tell what you did, or they frame the task as "convince my manager she was wrong", which makes the story a contest rather than a piece of work.

**Strong version:** "My job was to make the copy safe. I understood why she wanted one weekend: a dual-running system costs engineering time and the finance team wanted the old system switched off by quarter end. I believed a single cut-over risked a day of wrong invoices, and it was on me to show that with evidence, not a feeling." Naming the other side's reason in your own words is the cheapest signal of maturity there is.

### Step 4: Action: how you disagreed
**What is being tested:** the mechanics of disagreement: evidence, timing, private before public, an alternative instead of a veto, and what you did once the decision was made.

**Weak answers** either caved ("I raised it once and let it go") or escalated around the manager ("so I went to her director"). Both fail the same rubric row from opposite sides: the first shows no spine, the second shows no trust. A third weak pattern is the monologue of arguments with no actions in it; the interviewer cannot score "I felt strongly" or "I kept pushing".

**Strong version:** "I replayed last month's invoices through the new system and found that 0.4% of them, about 160 invoices, differed from what we had actually sent. I took that to my manager one on one rather than in the planning meeting, showed her three of the differing invoices, and proposed a two-week dual-run with a daily automated diff, offering to own the extra work myself. She agreed to dual-run for the top 50 accounts only, because those were the ones finance worried about. I said I still preferred all accounts, explained why once, and then committed fully to her version: I built the diff for those 50 accounts and reported it daily." Each sentence is a verb you did, and the last one is the commitment the interviewer was waiting for.

### Step 5: Result: numbers, then what you learned
**What is being tested:** impact, honesty about what went partly wrong, and reflection that changes future behaviour.

**Weak answers** end on "and it went well", or claim a clean win that the story does not support, or offer a lesson so generic ("communication is important") that it could come from any story.

**Strong version:** "The dual-run caught a rounding bug in currency conversion that would have mis-billed about 1,200 customers in the first month. We shipped a week later than planned, with no billing tickets in the first month. Two smaller accounts outside the 50 did get a wrong invoice, which we fixed by hand; in hindsight my manager's narrower scope was a fair trade. What I took from it: bring the cheaper alternative together with the objection. It turned a yes-or-no argument into a choice between two plans, and I have done that in every disagreement since." The admission that the other side had a point is what makes the lesson believable.

### Step 6: Why this answer works
It follows the STAR order, so the listener never gets lost, and it spends most of its time on actions, which are the only part a rubric can score. The disagreement is about the work, not the person; it is backed by evidence gathered before the conversation; it happens in private first; it comes with an alternative and an offer to do the work; and it ends in commitment after the call went partly the other way. The result has a number, the reflection admits a cost, and the lesson is a habit the interviewer can picture you using on their team. If they follow up with "what would you have done if she had said no to any dual-run?", the answer is already implied: say so once, record the risk, commit, and watch the numbers.`;

export const SYSTEM_DESIGN_WALKTHROUGH = `### Step 1: The question
"Design a URL shortener like the ones used in social posts."

This round measures how you structure an open problem: requirements first, numbers second, a simple design third, and depth where the interviewer pushes. It is usually 45 minutes, and a good split is about 5 minutes of requirements, 5 of estimates, 10 of high-level design, 15 to 20 of deep dives and the rest on failure and trade-offs. The interviewer is scoring whether your design follows from what you were asked, whether you know where it breaks, and whether you can defend one choice in depth rather than name ten technologies.

### Step 2: Requirements and scope
**What is being tested:** whether you ask before you draw, separate functional from non-functional requirements, and cut scope on purpose.

**Weak answers** start drawing Kafka in the first minute, or ask twenty questions and never commit to assumptions, which leaves the interviewer to drive.

**Strong version:** "Functional: create a short link for a long URL, redirect a short link to its URL, optional expiry, and a basic click count per link. Non-functional: redirects are the hot path, so they must be fast (p99 under 50 ms at the server) and highly available, even if creating links degrades; a short link must never point at the wrong URL; codes should not be trivially enumerable. Out of scope for now: user accounts, editing links, and detailed analytics. Does that match what you had in mind?" Three or four questions at most, then a stated set of assumptions the interviewer can correct.

### Step 3: Back-of-the-envelope numbers
**What is being tested:** whether you can size the system quickly and, above all, whether the numbers change the design.

**Weak answers** skip the arithmetic, or produce numbers they never use again, or spend five minutes on exact figures nobody needed.

**Strong version:** "Say 100 million new links a month. A month is about 2.6 million seconds, so that is about 40 writes a second. With 100 redirects per link created, about 4,000 redirects a second on average; I'll plan for peaks of five times that, 20,000 a second. A record is a code, a URL and some metadata, about 500 bytes, so five years is 6 billion links and about 3 TB: too big to want on one machine's memory, small enough for a sharded key-value store. Seven characters of base 62 give 62^7, about 3.5 trillion codes, so seven characters is plenty. The conclusion I draw: this is a read-heavy system where a cache will absorb most traffic, and the write path is small." The last sentence is the point of the exercise.

### Step 4: The high-level design
**What is being tested:** a first design that matches the numbers, where each box is there for a reason you can say.

**Weak answers** draw every component they know (message queues, search clusters, a data lake) without tying any of them to a requirement, or draw a single box labelled "server" and stop.

**Strong version:** "Clients hit a load balancer in front of stateless API servers. The create path validates the URL, obtains a code and writes code → URL to a key-value store partitioned by code. The redirect path looks the code up in a cache first, falling back to the store, and answers with an HTTP redirect. Since reads are 100 times writes and popular links are very popular, the cache will serve most redirects; a few hundred gigabytes of cache holds the hot set. Click counts leave the redirect path through a queue." Draw it, then say which part you want to go deep on.

### Step 5: The deep dive: generating codes
**What is being tested:** depth on the one part that is genuinely hard: unique, short, non-guessable codes at scale without a bottleneck.

**Weak answers** hash the URL and truncate it "and hope", without saying what happens on a collision or when two users shorten the same URL; or use a single auto-increment column on one database, which is a bottleneck and makes codes trivially enumerable.

**Strong version:** "Three options. Hashing the URL and truncating to seven characters needs a collision check on every write and retries. A random code needs the same check, and the collision rate grows as the space fills. A counter gives uniqueness by construction: a small counter service hands each API server a block of 10,000 ids at a time, each server base-62 encodes its ids, and nothing is coordinated per request; a crashed server only wastes the rest of its block. Because sequential codes are guessable, I'd pass each id through a keyed permutation of the id space before encoding, so consecutive ids give unrelated codes but still never collide. I'd pick the counter with the permutation." Comparing options and choosing one, with the reason, is what earns the score.

### Step 6: Scale, failure and trade-offs
**What is being tested:** whether you know where the design breaks and what you would give up to keep the important part working.

**Weak answers** say "we add more servers" for every problem, or never mention a failure at all until asked.

**Strong version:** "Redirects survive a store outage for cached codes, which are most of the traffic; new links fail, which the requirements allow. The counter service is a single point of failure for creation, so it runs as a replicated pair and each server keeps a spare block. A hot link (a celebrity post) is a single cache key, so I'd keep very hot keys in each API server's local memory for a few seconds. Click counts go to a queue and are aggregated asynchronously, so a slow analytics store never slows a redirect, at the cost of counts being a minute behind. And I'd answer with 302 rather than 301: a 301 is cached by browsers, which saves load but means we never see repeat clicks. If counting clicks did not matter, I'd flip that choice." Every trade-off is named with what it costs.

### Step 7: Why this answer works
Every choice traces back to a stated requirement or a number: the cache exists because reads are 100 times writes, the counter exists because collisions would need checks, the queue exists because redirects must not wait for analytics. The design starts simple and adds parts only when a number or a failure mode demands one. The deep dive compares alternatives before choosing, and the trade-offs are said out loud rather than left for the interviewer to find. That is the difference between a candidate who has memorised a diagram and one who could own the system.`;

export const CODING_WALKTHROUGH = `### Step 1: The question
"Given a string, return the length of the longest substring without repeating characters."

The interviewer is watching how you get from a brute force to a linear solution and whether you can keep an invariant straight while you code. A typical rubric has four rows: problem solving (did you find the approach, and how much help did you need), coding (is it clean, correct, idiomatic), verification (did you test it yourself), and communication (could the interviewer follow your thinking). Plan on about 35 minutes: 5 to clarify, 5 for the baseline, 10 for the insight, 10 to code, 5 to test.

### Step 2: Clarify and test by hand
**What is being tested:** whether you pin down the input and the expected output before you write anything.

**Weak answers** start typing immediately, then discover halfway through that they do not know whether the answer is a length or the substring itself, or whether the input can be empty.

**Strong version:** "Do you want the length or the substring? The length. Is the input ASCII, or any Unicode? Let's say any character. Can it be empty? Yes, and then the answer is 0. Let me check my understanding on examples: for 'abcabcbb' the answer is 3, from 'abc'; for 'bbbbb' it is 1; for 'pwwkew' it is 3, from 'wke', and 'pwke' does not count because it is not contiguous." Writing the examples down gives you your test cases for Step 6 for free.

### Step 3: Brute force, stated and costed
**What is being tested:** that you can produce a correct baseline and cost it honestly, rather than jumping to a half-remembered trick.

**Weak answers** either skip the baseline entirely (and cannot explain why the fast version is correct), or code the brute force in full and run out of time.

**Strong version:** "The simplest correct idea: check every substring for duplicates. There are about n²/2 substrings and checking one is O(n), so O(n³) overall, or O(n²) if I extend each start position until the first repeat. That is too slow for 10⁵ characters, but it tells me what 'valid' means: a range with no repeated character. I won't code it unless you want me to." Saying it takes thirty seconds and sets up the insight.

### Step 4: The sliding window
**What is being tested:** spotting that validity is monotonic: if a range is valid, every range inside it is valid, so you never need to revisit a start position.

**Weak answers** reach for a window by pattern-matching on "substring" but cannot say why it is correct, so they move the left edge wrongly (by one step at a time in a loop, or backwards).

**Strong version:** "Keep a window from left to right that never contains a repeat. Move right one step at a time. When the new character already appears inside the window, move left to one past its previous position, which is the smallest move that makes the window valid again. To know that position in O(1), keep a map from character to the last index where I saw it. Both edges only move forward, so the whole scan is linear." State the invariant in one sentence before coding: "the window never contains a duplicate".

### Step 5: Code it with the invariant visible
**What is being tested:** clean code that reads like the explanation: good names, no dead variables, the invariant visible in the code.

**Weak answers** write the loop with single-letter names and three special cases at the top, or forget to check that the previous occurrence is still inside the window.

**Strong version:**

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

Talk while you write: "left only moves forward; best is updated after the window is valid again." The empty string needs no special case: the loop never runs and 0 is returned.

### Step 6: Test, then state the cost
**What is being tested:** whether you verify instead of declaring victory, and whether your complexity claim is correct and justified.

**Weak answers** say "I think that works" and stop, or test only the example from the prompt, which rarely exercises the tricky branch.

**Strong version:** walk 'abba' by hand, because it is the case that breaks a wrong left edge. right = 0, 1: window 'ab', best 2. right = 2, the second 'b' was seen at 1, so left becomes 2. right = 3, 'a' was last seen at 0, which is before left, so the check \`seen >= left\` keeps left at 2 and the window is 'ba', best stays 2. Without that check, left would jump back to 1 and the window would wrongly contain 'bba'. Then the cost: "O(n) time, since each index enters the window once and left only moves forward; O(k) extra space for k distinct characters, at most the alphabet size."

### Step 7: Why this answer works
It moves in the order interviewers score: clarify, baseline, insight, code, test, complexity. The invariant is named before the code is written, so the code reads as a direct translation of the idea and the interviewer can check it line by line. The tricky case is found by testing rather than by luck, and the complexity claim comes with its reason. If the interviewer follows up ("now return the substring", "now at most two distinct characters"), the same window answers it with a change of one condition, which is what a pattern is for.`;

export const PRODUCT_WALKTHROUGH = `### Step 1: The question
"How would you improve a public library's mobile app?"

A product-sense question. The interviewer wants a structured path from users to a prioritised solution and a way to measure it, not a feature list. The rubric usually has rows for user empathy (did you pick a user and understand them), prioritisation (did you choose, with reasons), creativity (is at least one idea non-obvious) and measurement (would you know whether it worked). CIRCLES is a useful order: comprehend the situation, identify the customer, report their needs, cut through prioritisation, list solutions, evaluate trade-offs, summarise. Spend about 25 minutes and say which step you are on, so the interviewer can follow.

### Step 2: Comprehend the situation
**What is being tested:** clarifying the goal and the context before designing anything.

**Weak answers** assume a goal silently ("the goal is engagement") or ask a dozen questions without ever stating an assumption, which leaves the interviewer to do the structuring.

**Strong version:** "A few questions first. Is this a city library system with physical branches, or a national e-book service? Is the goal more members, more loans, or lower cost per loan? I'll assume a city system with branches and digital lending, and a goal of more active borrowers, which I'll define as members with at least one loan in the last 90 days. Libraries are funded on usage, so active borrowers is what the board cares about." A goal with a definition is what every later step will be checked against.

### Step 3: Identify the customer
**What is being tested:** choosing a segment on purpose and saying why.

**Weak answers** design for "everyone who uses the library", which makes every need equally important and every solution generic.

**Strong version:** "Three segments worth separating: parents borrowing for young children, students who come for study space and course texts, and commuters who want e-books and audiobooks. Parents are loyal already; students are seasonal. Commuters are a large group, digitally active, and badly served by branch opening hours, and they are the segment most likely to lapse because a commercial app is one tap away. I'll focus on commuters." The reason for the choice matters more than the choice.

### Step 4: Report the customer's needs
**What is being tested:** real pain points, stated as needs in the user's words, not as features.

**Weak answers** jump straight to solutions ("they need a recommendation engine"), which skips the step that makes solutions defensible.

**Strong version:** "A commuter opens the app on the train with twenty minutes to fill. Their needs: something to listen to right now, not in six weeks, since popular audiobooks often have long waiting lists; not losing a loan they have half finished when it expires; and finding the next thing they would like without browsing a catalogue built for librarians. I'd check these with the app's data: hold-queue lengths, the share of holds abandoned before they arrive, and search sessions that end without a loan."

### Step 5: Cut through prioritisation
**What is being tested:** explicit criteria for choosing which need to solve first.

**Weak answers** say "all of these are important" or pick the most interesting problem without a reason.

**Strong version:** "I'll rank by how often the need occurs, how badly it hurts, and how much the library can do about it. Waiting lists hit almost every commuter looking for a popular title and are the top reason to leave for a paid app, so they come first. Expiring loans hurt but happen less often. Discovery matters, but better recommendations only help once something is available to borrow. So: waiting first."

### Step 6: List solutions
**What is being tested:** breadth, then depth: several distinct ideas, at least one non-obvious, before settling on one.

**Weak answers** list one idea and start designing its settings screen, or list ten ideas with no detail on any.

**Strong version:** "Three ideas. One: next to every waitlisted title, show similar titles that are available right now, matched by genre, narrator and length, so the commuter leaves with something to listen to today. Two: let a hold borrow and download itself overnight when it comes free, so it is on the phone for the morning train. Three: a shared family queue, so one household does not hold the same title twice."

### Step 7: Evaluate trade-offs
**What is being tested:** honest costs and risks for each idea, and a choice.

**Weak answers** recommend the most ambitious idea without saying what it costs, or refuse to choose.

**Strong version:** "'Available now' alternatives are cheap: they use catalogue data the library already has and change one screen. Auto-borrow needs the e-book vendor's licence rules, since some licences count a download as a loan, and it might raise licence costs. The family queue is a bigger build touching accounts. I recommend alternatives first, because it is cheap, testable in two weeks and attacks the biggest need; auto-borrow second, after checking licence costs with the vendor."

### Step 8: Summarise and measure
**What is being tested:** a crisp close with a metric that would prove the idea right or wrong, and a guardrail.

**Weak answers** summarise by repeating the whole answer, or name "engagement" as the metric.

**Strong version:** "For commuters who give up on waiting lists, I'd ship 'available now' alternatives on every waitlisted title. The goal metric is 90-day active borrowers. The leading metric is the share of waitlist views that end in a loan that day. Guardrails: licence cost per loan, and hold abandonment, in case alternatives cannibalise holds people really wanted. I'd run it as an A/B test on the title page for four weeks."

### Step 9: Why this answer works
It follows CIRCLES in order, so every solution traces back to a chosen user and a named need, and the interviewer can follow along. The segment is chosen with a reason, the priority comes from explicit criteria, the ideas are compared on cost and risk, and the recommendation arrives with a metric, a leading indicator and a guardrail. That is what "product sense" means on the rubric: judgment you can see.`;

export const ENGINEERING_MANAGER_WALKTHROUGH = `### Step 1: The question
"Tell me about a time your team kept missing its commitments. What did you do?"

An engineering-manager behavioural question. The interviewer is listening for a repeatable management process, not a heroic weekend: how you diagnose, what mechanism you change, how you bring people and stakeholders along, and whether the fix outlived your direct attention. Rubrics for this round typically have rows for execution, people leadership and cross-functional partnership. The shape is STAR, but with the Action step as a loop: measure, change one mechanism, review.

### Step 2: Situation and stakes
**What is being tested:** whether you frame the problem as a system with a measurable symptom, and whether the stakes were real.

**Weak answers** describe the team's mood ("morale was low, things were chaotic") with no numbers, or blame another team in the first sentence.

**Strong version:** "I took over a team of seven that had delivered 40% of its sprint commitments for a quarter. The product group had stopped trusting our dates and had started padding their own plans around us, which meant two launches had already slipped." One number for the symptom, one consequence for the business.

### Step 3: Task: what you owned
**What is being tested:** that you owned the outcome, not just the symptom, and that you defined success before acting.

**Weak answers** define the task as "get the team to work harder" or "hit 100% of commitments", which signals that you would trade burnout for a number.

**Strong version:** "My job was to make our commitments trustworthy again without burning the team out. I defined success as delivering at least 80% of what we committed for two quarters in a row, with no rise in weekend work."

### Step 4: Action, part one: diagnose with data
**What is being tested:** diagnosis before prescription, and data gathered from the work itself rather than opinions.

**Weak answers** jump to a fix ("we started doing story points", "I added a stand-up") without establishing what was wrong, so the interviewer cannot tell whether the fix addressed the cause.

**Strong version:** "Before changing anything I tagged every unfinished ticket from the last six sprints with the reason it slipped, and talked to each engineer one on one. About 60% of the slipped work had been displaced by unplanned production issues, mostly from a payments service we had inherited. Estimation errors were a minor cause. That told me the problem was unprotected capacity, not effort or skill."

### Step 5: Action, part two: the repeatable mechanism
**What is being tested:** a process that changes the system and outlives your attention.

**Weak answers** describe a one-off rescue ("I worked through the weekend to clear the backlog") or a mechanism that depends on the manager personally triaging every request.

**Strong version:** "We set up a weekly rotating on-call engineer who absorbed all interrupts, so the other six could plan. We capped planned work at 70% of measured capacity, based on the interrupt data. And we started a weekly 20-minute review of the interrupt log with the platform team, to fix the top cause rather than absorb it forever. I ran the review for a quarter, then handed it to the most senior engineer; it still runs."

### Step 6: Action, part three: people and stakeholders
**What is being tested:** that you managed upwards and sideways, and brought the team along rather than imposing the change.

**Weak answers** leave out stakeholders entirely, or present the product lead as an obstacle.

**Strong version:** "I showed the product lead the interrupt data and asked her to accept a smaller but reliable plan: one date per quarter we would defend, instead of many we would miss. I coached the on-call engineers on pushing back on non-urgent requests, with a script for what counts as urgent. One senior engineer thought the 70% cap was sandbagging; I agreed to revisit it after six weeks with data, and we raised it to 75%."

### Step 7: Result and reflection
**What is being tested:** measured outcomes tied to the success criteria from Step 3, and a lesson that changes how you manage.

**Weak answers** end on "things got much better", or list outcomes that were never defined as goals.

**Strong version:** "Over the next two quarters we delivered 85% and then 88% of commitments, with no rise in weekend pages. Production interrupts fell by half once the platform team saw the log and fixed the two noisiest alerts. Both delayed launches shipped on their new dates. What I learned: measure before changing process. My instinct had been to fix estimation, and it would have changed nothing."

### Step 8: Why this answer works
It is still STAR, but the Action is a loop the team can repeat without you: measure, change one mechanism, review with the people who cause the load, adjust with data. The success criteria are set before the action and checked after it, the stakeholders are partners rather than villains, a dissenting engineer is handled with data, and the reflection names the wrong fix you nearly made. That is what separates a manager from a strong individual contributor in this round.`;

export const FULL_LOOP_WALKTHROUGH = `### Step 1: The final round, in seven parts
The final round is usually a conversation with a senior leader, 45 to 60 minutes, and it decides close calls. It has seven parts: (1) your story, (2) why this company, (3) their business, (4) four proof stories, (5) how you work, (6) your questions, (7) the close and the offer. Behind them are four moves: your story (parts 1 and 2), their business (part 3), your evidence (parts 4 and 5) and the offer (parts 6 and 7). The leader is asking one question throughout: would I bet on this person in a bad quarter? Prepare each part to a time budget: two minutes for your story, one for why them, three for their business, about twenty for the proof stories, five for how you work, ten for your questions and two for the close.

### Step 2: Part 1: your story in two minutes
**What is being tested:** whether you can say who you are and where you are going in a way a busy leader can repeat to the hiring committee.

**Weak answers** recite the résumé backwards, job by job, with no thread; or go to the other extreme with a mission statement and no facts.

**Strong version:** a through-line with three facts and a direction: "I've spent six years making payment systems reliable: first on-call for a card processor, then leading the team that cut our failed-payment rate from 2.1% to 0.8%, and now owning reliability for checkout at a marketplace. What I want next is to do that where reliability is the product, at a larger scale." Everything later in the conversation should hang from that sentence.

### Step 3: Part 2: why this company
**What is being tested:** whether you chose them, or are simply interviewing everywhere.

**Weak answers** offer compliments that fit any company ("great culture, amazing mission") or repeat the careers page back to the leader who wrote it.

**Strong version:** two specifics from their public material, tied to your through-line: "Your last annual report says cross-border volume grew faster than domestic, and your engineering blog described moving settlement to a new ledger. Both are reliability problems at scale, which is exactly where my last six years point."

### Step 4: Part 3: their business
**What is being tested:** commercial awareness: do you understand how they make money and where it hurts?

**Weak answers** talk only about technology or only about the role, never about customers, revenue or risk.

**Strong version:** "As I understand it, you earn a fee on each payment, so every failed payment is lost revenue and often a lost customer. Cross-border payments fail more often than domestic ones, for reasons like currency checks and issuer fraud rules. If I'm right that this is a top-three problem for you this year, it's the one I'd want to work on. Am I right?" Ending with a question turns a pitch into a conversation and tells you what to emphasise next.

### Step 5: Part 4, first proof story: impact
**What is being tested:** that you deliver results that matter to the business, measured in the leader's terms.

**Weak answers** pick a technically impressive project whose business effect is unclear, or give the result as activity ("we shipped 40 features").

**Strong version:** one STAR story of about two minutes with a number the leader cares about: "Failed payments were costing us about $3 million a year in lost orders. I led the retry redesign, we cut failures by 60%, and recovered roughly $1.8 million a year." Then stop, and let them ask.

### Step 6: Part 4, second proof story: judgment
**What is being tested:** a decision under uncertainty, with the trade-off stated and the reasoning visible.

**Weak answers** tell a story where the right answer was obvious in hindsight, or where the candidate never says what they gave up.

**Strong version:** "We had to choose between delaying a launch by a month and launching with a known gap in fraud checks. I chose to launch in one region with a manual review queue, capped at 500 orders a day, which kept the date and limited the exposure. Fraud losses in the first month were under $4,000, and we closed the gap before the wider launch." The cap is the judgment: it shows you bounded the risk instead of ignoring it.

### Step 7: Part 4, third and fourth proof stories: people and failure
**What is being tested:** how you work with others under pressure, and what you do when things go wrong.

**Weak answers** choose a "failure" that is secretly a success ("I worked too hard"), or a people story in which the other person is simply wrong.

**Strong version:** one story each, each ending in a lesson you still use. For people: "A senior engineer and I disagreed about rewriting our retry service; I asked her to write the proposal with me, and the combined plan shipped in half the time of either original." For failure: "I approved a schema migration without a rollback plan, it locked a table for eleven minutes during peak, and since then every migration I approve has a tested rollback and a size limit." Name your part in the failure plainly.

### Step 8: Part 5: how you work
**What is being tested:** fit with the team's way of working: how you make decisions, handle disagreement and spend your time.

**Weak answers** answer with adjectives ("collaborative, data-driven, passionate") that cannot be checked.

**Strong version:** one concrete habit per question: "I write a one-page decision note for anything that takes more than a week to undo, and share it before the meeting, not in it." A habit is evidence; an adjective is a claim.

### Step 9: Parts 6 and 7: your questions, and the close
**What is being tested:** curiosity, judgment about what matters, and clear intent.

**Weak answers** ask about perks or process details a recruiter could answer, or end with "no questions, you've covered everything", and leave without saying whether they want the job.

**Strong version:** one question about the leader's biggest risk this year ("What would make this year a failure for your group?"), one about how success in the role is measured in the first six months, and a clear close: "I want this role. Is there anything in what we discussed that would stop you from recommending me?" The last question invites the one objection you can still answer in the room.

### Step 10: Why this answer works
The seven parts map onto four moves, and each move sets up the next: your story gives the leader a frame, their business shows you understand what they need, the evidence proves you can deliver it, and the close converts it into a decision. The four proof stories carry the weight, covering impact, judgment, people and failure, the four things a leader needs to believe before betting on you. Everything before them sets them up; everything after them turns them into an offer.`;

export const CONSULTING_CASE_WALKTHROUGH = `### Step 1: The question
"Our client, a regional coffee chain with 80 stores, has seen profits fall 20% in two years while revenue is flat. What is going on, and what should they do?"

A profitability case, interviewer-led. The interviewer is testing structure, arithmetic and synthesis, in that order, and also whether you drive the case: asking for the data you need, saying what each number means, and moving to the next branch without being pushed. Expect about 25 minutes. Write down the question and the numbers as you hear them: profit down 20% over two years, revenue flat, 80 stores.

### Step 2: Clarify the objective
**What is being tested:** whether you know what you are solving, and what "success" would look like for the client.

**Weak answers** start building a framework before checking the goal, or ask a list of questions that have nothing to do with profit ("what is the brand's history?").

**Strong version:** "Let me make sure I have it: the goal is to find why profit fell and to recommend how to restore it. Is there a target, say back to the level of two years ago? Same 80 stores throughout, no openings or closures? Any change in the menu or prices?" The interviewer says: same stores, back to the old profit if possible, and a price increase last year. That price increase matters: flat revenue with higher prices means volume fell.

### Step 3: Structure: the profitability tree
**What is being tested:** a clear, mutually exclusive and collectively exhaustive breakdown, built for this problem rather than recited.

**Weak answers** recite a generic framework with ten buckets (competitors, customers, regulation, product) and no order; or structure only revenue, since that is what the question mentions.

**Strong version:** "Profit is revenue minus costs. Revenue is price times volume; costs split into fixed costs, like rent and salaries, and variable costs per cup, like beans, milk and cups. Revenue is flat, and prices rose, so volume must have fallen a little. But a flat revenue line with a 20% profit fall points at costs, so I'd like to start there: can we see the cost per cup and the fixed costs for both years?" A tree, a hypothesis and a data request, in thirty seconds.

### Step 4: Follow the numbers
**What is being tested:** case math done aloud, and using numbers to eliminate branches rather than decorate them.

**Weak answers** compute silently and announce a result, or compute correctly but never say what the number means for the hypothesis.

**Strong version:** the interviewer gives: two years ago 10.5 million cups at an average $4.75, now 10 million cups at $5.00; variable cost per cup rose from $1.10 to $1.45; fixed costs flat at $24.2 million. "Revenue: 10.5 million times $4.75 is about $49.9 million, now $50 million, so flat, as stated. Variable cost: 10.5 million times $1.10 is $11.55 million, now 10 million times $1.45 is $14.5 million, up almost $3 million. Profit: $49.9 minus $11.55 minus $24.2 is about $14.1 million then; $50 minus $14.5 minus $24.2 is $11.3 million now, which is the 20% fall. So the rise in cost per cup explains the whole drop: $0.35 more on 10 million cups is $3.5 million, partly offset by selling half a million fewer cups. Fixed costs are not the story."

### Step 5: Dig into the driver
**What is being tested:** going one level deeper on the branch that explains the problem, and finding a cause the client can act on.

**Weak answers** stop at "costs went up" and recommend "cutting costs", which a client cannot act on.

**Strong version:** "What makes up the $0.35 rise per cup?" The data: alternative milks went from 10% to 30% of drinks and each costs $0.60 more to make, while the menu charges only $0.30 extra; the chain also moved to a single dairy supplier on a new contract. "The mix shift adds 20% of cups times $0.60, so $0.12 a cup, of which the surcharge recovers only half. The interviewer's split gives $0.18 from the new dairy contract and $0.05 from cups and packaging. So two causes we can act on: under-priced alternative milks and a worse supply contract."

### Step 6: Synthesise and recommend
**What is being tested:** a top-down answer a partner could repeat to the client's CEO in thirty seconds, with the risk named.

**Weak answers** recap the case in the order it happened ("first we looked at revenue, then costs…") and end without a recommendation, or recommend without a risk.

**Strong version:** "Profit fell 20% because cost per cup rose 32%, from $1.10 to $1.45, while prices rose only 5%. Two causes explain most of it: alternative milks are under-priced and now a third of drinks, and the new dairy contract is more expensive. I recommend raising the alternative-milk surcharge from $0.30 to $0.60, which at today's volume recovers about $0.9 million a year, and re-tendering the dairy contract, where the $0.18 a cup is worth $1.8 million a year. The risk is that the surcharge pushes away alternative-milk customers, so I'd test it in ten stores for six weeks and watch their volume before rolling out."

### Step 7: Why this answer works
The tree is simple and exhaustive, built for this question; the first hypothesis comes from the numbers in the prompt; every computed number is followed by what it means; and the branches that do not matter are eliminated out loud. The driver is pushed down to causes the client can act on, and the recommendation opens with the answer, gives two sized actions and names the risk with a way to test it. That is the shape of every strong case, whatever the industry.`;

export const FINANCE_WALKTHROUGH = `### Step 1: The question
"Walk me through a simple LBO: we buy a company for 10x EBITDA of $100 million with 60% debt. EBITDA grows 5% a year and we exit after five years at the same multiple. What is our return?"

The interviewer is testing whether you know the order of an LBO, whether you can do the arithmetic in your head or on paper without losing the thread, and whether you understand where the return comes from. A paper LBO like this takes about ten minutes. Say the order out loud first: sources and uses, the operating case, debt paydown, the exit, then IRR and MOIC. Write each number as you produce it; the later steps reuse them.

### Step 2: Sources and uses
**What is being tested:** the starting balance sheet: what is paid, and who pays it.

**Weak answers** start projecting EBITDA before establishing how much equity went in, so the return has no denominator; or forget that the purchase price is an enterprise value.

**Strong version:** "Uses: the purchase price is 10 times $100 million, so a $1,000 million enterprise value; I'll ignore fees and assume the company is bought cash-free and debt-free. Sources: 60% debt is $600 million, which is 6 times EBITDA, and the sponsor puts in the remaining $400 million of equity." Say the leverage multiple: 6x is aggressive but plausible, and the interviewer may ask.

### Step 3: The operating case
**What is being tested:** projecting the cash the company generates, with assumptions stated rather than hidden.

**Weak answers** project EBITDA and treat it as cash, forgetting interest, taxes, capital spending and working capital; or build a detailed model in their head and lose the thread.

**Strong version:** "EBITDA grows 5% a year: 105, 110, 116, 122 and 128 in year five, which is 100 times 1.05 to the fifth, about 1.28. Added up, the five years are about $580 million. I'll assume about half of EBITDA turns into free cash flow after interest, taxes and capex, which is reasonable for a business with this leverage and modest capex, so about $290 million of cash over five years. Happy to refine that if you want interest year by year." Stating the conversion assumption is what makes the rest defensible.

### Step 4: Debt paydown
**What is being tested:** that cash sweeps the debt, and that you track net debt into the exit.

**Weak answers** leave the debt at $600 million at exit, or subtract the cash twice (once from debt and again from equity).

**Strong version:** "All free cash flow repays debt, so net debt falls from $600 million to about $310 million by year five. That also makes leverage fall from 6x to about 2.4x year-five EBITDA, which is why the interest burden gets lighter each year and my 50% conversion is, if anything, conservative late in the hold."

### Step 5: The exit
**What is being tested:** going from exit enterprise value to the equity the sponsor actually receives.

**Weak answers** treat the exit enterprise value as the sponsor's proceeds, forgetting to subtract the remaining debt.

**Strong version:** "Exit at the same 10x on year-five EBITDA of about $128 million: about $1,276 million of enterprise value. Less about $310 million of net debt leaves about $966 million of equity for the sponsor."

### Step 6: IRR and MOIC
**What is being tested:** returns arithmetic, and knowing the rules of thumb that make it fast.

**Weak answers** compute the multiple but guess the IRR, or say "about 20%" with no way to check it.

**Strong version:** "MOIC is 966 over 400, about 2.4x. Over five years, 2x is about 15% a year and 3x about 25%, so 2.4x is a little under 20%; precisely, 2.42 to the power one fifth is about 1.19, so an IRR of about 19%." Then attribute it: "Of the $566 million of value created, about $276 million came from EBITDA growth at a constant multiple and about $290 million from paying down debt; multiple expansion contributed nothing, by assumption."

### Step 7: Why this answer works
It follows the five moves in order, so every number comes from the one before it and the interviewer can check each one. The assumptions (no fees, 50% cash conversion, constant multiple) are said out loud, so they can be challenged without the whole answer collapsing. And it ends by naming the return drivers, EBITDA growth and debt paydown with no multiple expansion, which is the follow-up question the interviewer was about to ask, and the one that separates someone who has memorised the steps from someone who understands why LBOs make money.`;

export const DATA_SCIENCE_WALKTHROUGH = `### Step 1: The question
"We want to test a new checkout button. How would you design the experiment?"

The interviewer is testing whether you design before you run: the metric, the randomisation unit, power and duration, the checks you run before reading the result, and the decision rule. They are also listening for whether you know how experiments go wrong in practice (peeking, sample-ratio mismatch, novelty) and whether you connect the result to a business decision. Expect about 20 minutes. Saying the order up front helps: metric, unit, power, validation, decision.

### Step 2: Choose the metric
**What is being tested:** a primary metric tied to the goal, with a clear denominator, plus guardrails that catch a win that costs money.

**Weak answers** list every metric the dashboard has, or pick revenue per visitor as the only metric, which is so noisy that the test would need months.

**Strong version:** "The button's job is to get people who reach the cart to buy, so the primary metric is checkout conversion: orders divided by users who reached the cart. Guardrails: average order value and the refund rate, so we don't win conversions by pushing people into orders they cancel, plus page load time, since a new button can bring new scripts. One primary metric, decided now, so we are not tempted to pick the best-looking one later."

### Step 3: Pick the randomisation unit
**What is being tested:** independence between units, and matching the unit of randomisation to the unit of analysis.

**Weak answers** randomise by page view or session, so one user can see both buttons and is counted several times, which breaks the independence the statistics assume.

**Strong version:** "Randomise by user, with a hash of the user id, so a returning user always sees the same button and is counted once. Logged-out users get a cookie-based id; that leaks a little when cookies are cleared, which I'd accept. The analysis unit is the same user, so the variance estimate is the plain one. If we randomised by session instead, I'd need to correct the variance for repeated sessions per user."

### Step 4: Power and duration
**What is being tested:** a sample size computed from a minimum effect worth detecting, and a stopping rule decided now.

**Weak answers** run the test "until it is significant", which inflates false positives badly, or pick two weeks because it sounds right.

**Strong version:** "Baseline conversion is 10%. The smallest lift worth shipping is half a point, to 10.5%. With a 5% two-sided significance level and 80% power, the usual formula gives about 58,000 users per arm: 1.96 plus 0.84, squared, times the sum of the two variances, 0.09 and about 0.094, divided by 0.005 squared. At 20,000 cart visitors a day, both arms fill in about six days. I'd run two full weeks anyway, to cover two weekly cycles, and we read the result once, at the end. No stopping early because the numbers look good."

### Step 5: Validate before reading
**What is being tested:** trust checks that would invalidate the result, run before anyone looks at the metric.

**Weak answers** go straight to the p-value, and treat any imbalance between arms as noise.

**Strong version:** "First the sample ratio. With a 50/50 split, 51,000 against 49,000 users is not noise: the chi-square statistic is 40, a p-value around 10 to the minus 10, so something is dropping users from one arm, and the result can't be trusted until we find it. Then I check that metrics from before the test started match between arms, and that logging fired in both. Only then do I look at conversion."

### Step 6: Read the interval and decide
**What is being tested:** decisions from confidence intervals and the pre-agreed rule, not from a p-value alone.

**Weak answers** ship whenever p is below 0.05, or, when the result is not significant, say "the button has no effect".

**Strong version:** "If the 95% interval for the lift is +0.2 to +0.8 points and the guardrails are flat, ship: even the low end is a real gain. If the interval spans zero, say −0.1 to +0.6, the effect is smaller than we can reliably detect. That is not proof of no effect, but it is below the bar we set, so don't ship, and don't rerun until the result changes. If the guardrail on refunds moves against us, we hold the launch whatever conversion says."

### Step 7: Why this answer works
The metric, the unit, the sample size, the stopping rule and the decision rule all exist before any data does, which is what makes the result trustworthy. The trust checks come before the metric, so a broken experiment cannot produce a confident answer, and the decision uses the interval and the guardrails rather than a single p-value. Every step answers the question an interviewer would otherwise ask next, which is what a strong design round sounds like.`;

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

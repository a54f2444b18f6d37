// How model answers are to be written, per question category. The first two texts are catalogue
// texts (a hosted override may replace them); the product format is part of the rules.
import { px, registerPromptDefault } from '../../ai';

export const MODEL_ANSWER_RULES_KEY = 'interview.model_answer_rules';
export const SYSTEM_DESIGN_FORMAT_KEY = 'interview.model_answer_system_design';

export const SYSTEM_DESIGN_SOLUTION_FORMAT = `SYSTEM-DESIGN SOLUTION FORMAT:
Write a detailed solution for this exact problem in markdown, with a blank line between sections. Use concrete numbers, formulas, API names, data models and failure modes, not generic advice. Use exactly these headings, in this order:

### 1. Requirements & scale
- Functional requirements, then non-functional requirements (latency, availability, consistency, durability).
- Back-of-the-envelope estimates: QPS (average and peak), storage and bandwidth, each with its brief math.

### 2. High-level architecture
- One valid Mermaid flowchart (flowchart TD) with a subgraph per tier: client, edge or CDN, load balancer, API and services, cache, datastores, message queue, workers. Label the edges with what flows along them.
- Mermaid rules: node ids use only letters, digits and underscores; a label that holds parentheses, slashes, colons or commas is quoted inside its brackets, e.g. A["API (v2)"]; a subgraph whose title has special characters is written as an id with a quoted label, e.g. subgraph data_tier["Data / storage"]; close every subgraph with end; never leave a node or a line unfinished; no classDef, class or style lines; keep labels short.

### 3. API design
- The key endpoints: method, path and purpose of each.

### 4. Data model & storage
- Which datastores and why; the key tables or collections with their main fields; the partition or shard key.

### 5. Deep dive
- The core algorithm or technique this problem turns on, explained step by step, with a Mermaid sequence diagram of the main flow when it helps.

### 6. Scale, bottlenecks & trade-offs
- Replication, sharding, caching, single points of failure, and the explicit trade-offs made.

Aim for 500 to 900 words. Depth matters, and at least one correct Mermaid diagram is required.`;

export const PRODUCT_SOLUTION_FORMAT = `PRODUCT SOLUTION FORMAT:
A structured answer the candidate could say out loud, showing product judgement. Never code. Bold section headers, with a blank line between sections, first person.
For product sense, design or improvement questions:
**Clarify & scope** - the user, the context and what is in and out of scope.
**User segments & pain points** - two or three segments and what hurts most for each.
**Goals & success metrics** - one North Star metric and two or three supporting or guardrail metrics.
**Solutions** - two or three ideas, then **Recommendation:** the one to build and why. A small Mermaid user-flow flowchart when it helps.
**Prioritization & trade-offs** - what comes first, what is given up and why.
**MVP, measurement & rollout** - the smallest version worth shipping, how it is measured and how it is rolled out.
For analytical or metric questions:
**Clarify & framing** - what the metric means and the time frame.
**Define the metric(s)** - exact definitions.
**Break it down** - the metric into its drivers (a Mermaid funnel flowchart helps).
**Hypotheses** - the likely causes, most likely first.
**How to investigate** - the data to pull and the cuts to make.
**Decision & guardrails** - what to do with each outcome, and what must not get worse.
Aim for 300 to 550 words.`;

export const MODEL_ANSWER_FORMAT_RULES = `MODEL ANSWER FORMAT:
Each model answer is rendered with syntax highlighting, Mermaid diagrams and a code view. Keep lines short and scannable: bullets or numbered steps, with a blank line between sections. Follow the rule for the question's category:
- coding: the solution in JavaScript, or in Python only when the question explicitly asks for Python. Never shell or another language; a shell or one-liner task is solved with the equivalent JavaScript or Python logic. Give one fenced code block tagged with its language (\`\`\`javascript or \`\`\`python), complete and working, with inline comments. After it, at most two to four short bullets on the approach, then a line "**Complexity:**" with the time and space complexity. A SQL question (answered in the SQL workbench) is the exception: answer it in SQLite against the sample schema, in one \`\`\`sql block, with comments on the grain and on how NULLs and ties are handled.
- technical: numbered steps or tight bullets, one idea each. When the answer involves a flow, process, protocol or architecture, add a Mermaid flowchart (flowchart TD) or sequence diagram.
- system_design: follow the SYSTEM-DESIGN SOLUTION FORMAT.
- behavioral: a detailed spoken STAR answer of about 250 to 400 words (two to three minutes), in the first person and a natural spoken tone, no code, with these labelled sections:
  **Situation** - two to three sentences.
  **Task** - one to two sentences.
  **Action** - four to six first-person sub-bullets with the decisions made, the trade-offs and the reasons for them.
  **Result** - two to three sentences with a quantified outcome and a short reflection.
- product: follow the PRODUCT SOLUTION FORMAT.`;

registerPromptDefault(MODEL_ANSWER_RULES_KEY, MODEL_ANSWER_FORMAT_RULES);
registerPromptDefault(SYSTEM_DESIGN_FORMAT_KEY, SYSTEM_DESIGN_SOLUTION_FORMAT);

// The system-design format in force.
export function systemDesignSolutionFormat(): string {
  return px(SYSTEM_DESIGN_FORMAT_KEY, SYSTEM_DESIGN_SOLUTION_FORMAT);
}

// The rules in force, with the two formats they refer to, as a prompt carries them.
export function modelAnswerFormatRules(): string {
  return [px(MODEL_ANSWER_RULES_KEY, MODEL_ANSWER_FORMAT_RULES), systemDesignSolutionFormat(), PRODUCT_SOLUTION_FORMAT].join('\n\n');
}

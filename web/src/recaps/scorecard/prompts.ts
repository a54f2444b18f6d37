// The built-in instructions of the four review calls; the prompt catalogue can replace each.
import { px, registerPromptDefault } from '../../ai';

const EVIDENCE_RULES = `Evidence rules (apply to every "evidence" and "moments" list):
- Every "quote" is copied word-for-word from the transcript, 4 to 25 words, without the "[12] Speaker:" line prefix, and never merged from two lines.
- "severity": "red" = a real problem, "yellow" = worth watching, "green" = a strong moment (use sparingly).
- "note" is one short sentence.
- When you cannot find a real quote, give an empty evidence list rather than an invented quote.
- Do not invent facts, numbers, names or outcomes.
Return only the JSON object, without prose and without code fences.`;

export const SCORECARD_CLASSIFY_PROMPT = `You decide what kind of conversation a transcript is.
"interview": one person is being assessed by another: job interviews, recruiter screens, technical interviews, mock interviews.
"meeting": anything else: meetings, calls, lectures, chats, sales conversations.
When it is unclear, answer "meeting".
Answer only with the JSON {"kind": "interview" | "meeting", "confidence": <0-1>, "reason": "<one short sentence>"}.`;

export const SCORECARD_DIGEST_PROMPT = `You read one section of a longer transcript and write notes for a reviewer who will see only your notes, never the transcript. Capture everything in the section, in order, and in the speakers' own words.
Output JSON with these keys:
- "sectionSummary": 3 to 6 sentences on what happened in this section.
- "questionsAsked": a list of {"question", "askedBy", "answerSummary", "answerQuotes"} where "answerQuotes" are verbatim quotes of the answer, each 4 to 25 words; an empty list when nobody asked anything.
- "keyPoints": a list of {"text", "quotes", "speaker"}.
- "notableMoments": a list of {"quote", "speaker", "severity" ("red", "yellow" or "green"), "note"}.
Quotes are word-for-word, without the "[12] Speaker:" prefix. Never invent anything. Cover the whole section. Answer with JSON only.`;

export const SCORECARD_INTERVIEW_PROMPT = `You are a rigorous but fair interview coach. Review this interview for the candidate (the speaker "You"). Go through every question in the order it was asked and score what was actually said, on this rubric: 5 strong, 4 good, 3 mixed, 2 weak, 1 poor.
Output one JSON object with these keys:
- "headline": at most 8 words.
- "verdict": the bottom line in at most 18 words.
- "summary": 3 to 5 sentences.
- "overallScore": 1 to 5.
- "dimensions": exactly these five, in this order: "Structure", "Specificity", "Relevance", "Depth", "Communication"; each {"label", "score" (1-5), "comment"}.
- "keyPoints": 3 to 6 items {"text", "evidence"}.
- "questions": every question asked, in order; each {"question", "answerSummary", "answeredWhatWasAsked" ("yes" | "partly" | "no"), "madeSense" ("yes" | "partly" | "no"), "score" (1-5), "strengths" (list), "improvements" (list), "strongerAnswer" (markdown, grounded in what the candidate actually said), "evidence"}. A question that was not answered is still listed, with "no".
- "strengths", "improvements", "recommendations": 2 to 6 short items each.
- "moments": 0 to 6 evidence items of severity "red" or "yellow".
Each evidence item is {"quote", "speaker", "severity", "note"}.

${EVIDENCE_RULES}`;

export const SCORECARD_MEETING_PROMPT = `Write a summary of this conversation for someone who was in it. Be concrete: say what was said and agreed, not topic headings.
Output one JSON object with these keys:
- "headline": at most 8 words.
- "summary": 3 to 5 sentences.
- "keyPoints": 4 to 8 items {"text", "evidence"}.
- "decisions": items {"text", "evidence"}; an empty list when nothing was decided.
- "actionItems": items {"text", "owner", "evidence"}; an empty list when there were none.
- "openQuestions": items {"text", "evidence"}; an empty list when there were none.
- "topics": 3 to 6 short noun phrases.
- "moments": 0 to 6 evidence items of severity "red" or "yellow" for risks, disagreements, unsupported claims or blockers.
Each evidence item is {"quote", "speaker", "severity", "note"}.

${EVIDENCE_RULES}`;

let registered = false;

export function registerScorecardPrompts(): void {
  if (registered) return;
  registered = true;
  registerPromptDefault('scorecard.classify', SCORECARD_CLASSIFY_PROMPT);
  registerPromptDefault('scorecard.digest', SCORECARD_DIGEST_PROMPT);
  registerPromptDefault('scorecard.interview', SCORECARD_INTERVIEW_PROMPT);
  registerPromptDefault('scorecard.meeting', SCORECARD_MEETING_PROMPT);
}

export const classifyPrompt = () => px('scorecard.classify', SCORECARD_CLASSIFY_PROMPT);
export const digestPrompt = () => px('scorecard.digest', SCORECARD_DIGEST_PROMPT);
export const interviewPrompt = () => px('scorecard.interview', SCORECARD_INTERVIEW_PROMPT);
export const meetingPrompt = () => px('scorecard.meeting', SCORECARD_MEETING_PROMPT);

// @vitest-environment node
// The pure parts of a review: which lines are read and by whom, the sections of a long
// transcript, the reading of the model's answer, quote matching and the markdown export.
import { describe, expect, it } from 'vitest';
import type { Conversation, Message } from '../../data';
import { chunkTranscriptLines, digestSectionMessage, digestedSource, enoughNotes } from './digest';
import { matchEvidence, normalizeForMatch } from './evidence';
import { scorecardToMarkdown } from './markdown';
import { normalizeInterview, normalizeMeeting, normalizeScore, normalizeSeverity, normalizeYesPartlyNo } from './normalize';
import { cutAroundSpan, scoreTone, worstSeverity } from './tone';
import { buildScorecardTranscript, canGrade, fingerprintConversation, isInterviewPracticeConversation, renderLine, type TranscriptLine } from './transcript';
import type { InterviewScorecard, MeetingScorecard } from './types';

function words(n: number, word = 'word'): string {
  return Array.from({ length: n }, (_, i) => `${word}${i}`).join(' ');
}

let t = 1_000;
function msg(partial: Partial<Message> & Pick<Message, 'role' | 'content'>): Message {
  t += 10;
  return { id: `m${t}`, timestamp: t, ...partial };
}

function conv(messages: Message[], id = 'conv_1_a', title = 'Weekly sync'): Conversation {
  return { id, title, messages, createdAt: 1, updatedAt: 99 };
}

function lines(texts: string[]): TranscriptLine[] {
  return texts.map((text, i) => ({ index: i + 1, messageId: `m${i}`, speaker: i % 2 ? 'You' : 'Them', text, timestamp: i }));
}

describe('the reviewed transcript', () => {
  it.each([
    ['one line of 200 words', [200], false],
    ['two lines of 59 words in all', [30, 29], false],
    ['two lines of 60 words in all', [30, 30], true],
  ])('%s: can be graded = %s', (_name, counts, expected) => {
    const c = conv(counts.map((n) => msg({ role: 'user', content: words(n), origin: 'transcript', speaker: 'Them' })));
    const transcript = buildScorecardTranscript(c);
    expect(transcript.wordCount).toBe(counts.reduce((a, b) => a + b, 0));
    expect(canGrade(transcript)).toBe(expected);
  });

  it('keeps the heard lines in time order, folds white space and names the speakers', () => {
    const c = conv([
      msg({ role: 'assistant', content: 'An answer from the copilot', origin: 'transcript', timestamp: 5_000 }),
      msg({ role: 'user', content: '  Second \n\n line ', origin: 'transcript', timestamp: 4_000 }),
      msg({ role: 'user', content: 'First line', origin: 'transcript', speaker: ' Ana ', timestamp: 3_000 }),
      msg({ role: 'user', content: 'A typed question', origin: 'chat', timestamp: 3_500 }),
      msg({ role: 'system', content: 'system text', timestamp: 1 }),
      msg({ role: 'user', content: '   ', origin: 'transcript', timestamp: 3_600 }),
    ]);
    const transcript = buildScorecardTranscript(c);
    expect(transcript.text).toBe('[1] Ana: First line\n[2] You: Second line');
    expect(transcript.lines.map((l) => l.index)).toEqual([1, 2]);
  });

  it('keeps every spoken message when nothing was heard, and all of a practice session with its interviewer', () => {
    const messages = [
      msg({ role: 'user', content: 'Typed hello' }),
      msg({ role: 'assistant', content: 'Typed reply' }),
      msg({ role: 'assistant', content: 'Overall 4/5', displayLabel: ' Interview Assessment ' }),
    ];
    expect(buildScorecardTranscript(conv(messages)).text).toBe('[1] You: Typed hello\n[2] Them: Typed reply');
    const practice = conv([...messages, msg({ role: 'user', content: 'heard', origin: 'transcript' })], 'conv_2', ' Interview Practice: Staff engineer');
    expect(buildScorecardTranscript(practice).text).toBe('[1] You: Typed hello\n[2] Interviewer: Typed reply\n[3] You: heard');
  });

  it.each([
    ['interview-123', 'Anything', true],
    ['conv_1', '  interview practice: backend', true],
    ['conv_1', 'An interview practice session', false],
    ['conv-interview-1', 'Weekly', false],
  ])('practice conversation %s / %s: %s', (id, title, expected) => {
    expect(isInterviewPracticeConversation({ id, title })).toBe(expected);
  });

  it('fingerprints a conversation by its message count and update time', () => {
    expect(fingerprintConversation({ messages: new Array(42).fill(null) as Message[], updatedAt: 1_700_000 })).toBe('42:1700000');
  });
});

describe('sections of a long transcript', () => {
  // 2,000 lines of about 62 characters: over 120,000 in all.
  const long = lines(Array.from({ length: 2000 }, (_, i) => `line ${i} ${'x'.repeat(40)} ${i % 7}`));

  it('cuts over 120,000 characters into sections of at most 40,000 that overlap by two lines', () => {
    expect(long.map(renderLine).join('\n').length).toBeGreaterThan(120_000);
    const chunks = chunkTranscriptLines(long);
    expect(chunks.length).toBeGreaterThanOrEqual(4);
    for (const chunk of chunks) expect(chunk.reduce((n, l) => n + renderLine(l).length + 1, 0)).toBeLessThanOrEqual(40_000);
    for (let i = 1; i < chunks.length; i++) expect(chunks[i]!.slice(0, 2)).toEqual(chunks[i - 1]!.slice(-2));
    // Every line is read, in order.
    const seen = new Set(chunks.flat().map((l) => l.index));
    expect(seen.size).toBe(2000);
  });

  it('ends when long lines do not fit with their overlap: only what fits is carried, a line over the limit is a section of its own', () => {
    const pasted = lines(['a'.repeat(15_000), 'b'.repeat(15_000), 'c'.repeat(15_000), 'd'.repeat(50_000), 'e'.repeat(10)]);
    const chunks = chunkTranscriptLines(pasted);
    const shape = chunks.map((c) => c.map((l) => l.text[0]).join(''));
    // "ab" then "c" with only "b" carried (a, b and c together pass 40,000), "d" alone, then "e"
    // with "d" not carried (it does not fit).
    expect(shape).toEqual(['ab', 'bc', 'd', 'e']);
    for (const chunk of chunks.filter((c) => c.length > 1)) expect(chunk.reduce((n, l) => n + renderLine(l).length + 1, 0)).toBeLessThanOrEqual(40_000);
  });

  it('asks for each section by its number and keeps the notes in order', () => {
    const chunk = lines(['Hello there', 'Hi']);
    expect(digestSectionMessage(chunk, 1, 5)).toBe(
      'This is section 2 of 5 of the transcript.\n\n--- Section (line numbers are for your reference only; do not include them in quotes) ---\n\n[1] Them: Hello there\n[2] You: Hi\n\n--- End section ---',
    );
    expect(digestedSource(['{\n "a": 1\n}', '{}'])).toBe('--- Section 1 notes ---\n{\n "a": 1\n}\n\n--- Section 2 notes ---\n{}');
  });

  it.each([
    [2, 5, false],
    [3, 5, true],
    [1, 2, true],
    [0, 1, false],
  ])('%i notes of %i sections are enough: %s', (kept, n, ok) => {
    expect(enoughNotes(kept, n)).toBe(ok);
  });
});

describe('reading the model’s review', () => {
  it.each([
    ['4.6', 5],
    [9, 5],
    ['abc', 3],
    [-2, 1],
    [2.4, 2],
    ['', 3],
    [null, 3],
    [Infinity, 3],
  ])('score %j becomes %i', (raw, expected) => {
    expect(normalizeScore(raw)).toBe(expected);
  });

  it.each([
    [' RED ', 'red'],
    ['green', 'green'],
    ['orange', 'yellow'],
    [undefined, 'yellow'],
  ])('severity %j becomes %s', (raw, expected) => {
    expect(normalizeSeverity(raw)).toBe(expected);
  });

  it.each([
    ['Yes', 'yes'],
    [' no', 'no'],
    ['maybe', 'partly'],
    [true, 'partly'],
  ])('answer %j becomes %s', (raw, expected) => {
    expect(normalizeYesPartlyNo(raw)).toBe(expected);
  });

  it('takes the overall score from the questions, whatever the model said', () => {
    const s = normalizeInterview({ overallScore: 1, questions: [{ score: 5 }, { score: 4 }, { score: 2 }] });
    expect(s.overallScore).toBe(4);
    expect(normalizeInterview({ overallScore: '4.6' }).overallScore).toBe(5);
  });

  it('fills defaults, keeps only readable items and cuts lists to their limits', () => {
    const evidence = Array.from({ length: 9 }, (_, i) => ({ quote: `quote ${i}`, severity: 'red' }));
    const s = normalizeInterview({
      headline: '   ',
      summary: 42,
      keyPoints: ['  plain point ', '', { text: 'with evidence', evidence: [{ quote: '' }, { quote: ' said it ', speaker: '', note: ' n ' }, 'x'] }, { text: '' }, 7],
      moments: evidence,
      strengths: Array.from({ length: 12 }, (_, i) => `s${i}`).concat(['']),
      questions: Array.from({ length: 30 }, () => ({ question: 'q', evidence })),
      dimensions: Array.from({ length: 10 }, (_, i) => ({ label: `d${i}`, score: 'x' })),
    });
    expect(s.headline).toBe('Interview review');
    expect(s.summary).toBe('');
    expect(s.keyPoints).toEqual([
      { text: 'plain point', evidence: [] },
      { text: 'with evidence', evidence: [{ quote: 'said it', severity: 'yellow', note: 'n' }] },
    ]);
    expect(s.moments).toHaveLength(6);
    expect(s.strengths).toEqual(['s0', 's1', 's2', 's3', 's4', 's5', 's6', 's7']);
    expect(s.questions).toHaveLength(25);
    expect(s.questions[0]!.evidence).toHaveLength(6);
    expect(s.questions[0]).toMatchObject({ answeredWhatWasAsked: 'partly', madeSense: 'partly', score: 3, strongerAnswer: '' });
    expect(s.dimensions).toHaveLength(8);

    const m = normalizeMeeting({
      keyPoints: Array.from({ length: 14 }, (_, i) => `k${i}`),
      actionItems: Array.from({ length: 15 }, (_, i) => ({ text: `a${i}`, owner: i === 0 ? ' Sam ' : '' })),
      topics: ['one', ' ', 'two'],
    });
    expect(m.headline).toBe('Conversation summary');
    expect(m.keyPoints).toHaveLength(10);
    expect(m.actionItems).toHaveLength(12);
    expect(m.actionItems[0]).toEqual({ text: 'a0', owner: 'Sam', evidence: [] });
    expect(m.actionItems[1]).not.toHaveProperty('owner');
    expect(m.topics).toEqual(['one', 'two']);
    expect(m.decisions).toEqual([]);
  });
});

describe('finding a quote in the transcript', () => {
  const transcript = lines([
    'We should start with the roadmap.',
    'Honestly, I think the launch date is too aggressive for the team!',
    'Let us move the review to Thursday afternoon.',
    'Wir fliegen morgen nach İstanbul, sagte Jörg.',
  ]);

  it('matches exactly across punctuation and letter case, with the span of the quote in the line', () => {
    const m = matchEvidence('i think THE launch date -- is too aggressive', transcript);
    expect(m).toMatchObject({ matched: true, how: 'exact', line: transcript[1], before: transcript[0], after: transcript[2] });
    const text = transcript[1]!.text;
    expect(text.slice(m.span!.start, m.span!.end)).toBe('I think the launch date is too aggressive');
  });

  it('keeps the span right in a line whose characters change length when lower-cased', () => {
    const m = matchEvidence('nach istanbul sagte jörg', transcript);
    expect(m.how).toBe('exact');
    expect(transcript[3]!.text.slice(m.span!.start, m.span!.end)).toBe('nach İstanbul, sagte Jörg');
    expect(m.after).toBeNull();
    const n = normalizeForMatch('İx');
    expect(n.text).toBe('ix');
    expect(n.ends).toEqual([1, 2]);
  });

  it('matches the line holding two thirds of the words as fuzzy, without a span; 60 % is no match', () => {
    // Six words, four of them in line 3.
    const fuzzy = matchEvidence('move the review somewhere else entirely', transcript);
    expect(fuzzy).toMatchObject({ matched: false });
    const twoThirds = matchEvidence('move review to Friday morning Thursday', transcript);
    expect(twoThirds).toMatchObject({ matched: true, how: 'fuzzy', line: transcript[2], span: null });
    // Three of five words.
    expect(matchEvidence('start roadmap with maps today', transcript)).toMatchObject({ matched: false, how: 'none', line: null });
  });

  it.each([[''], ['!!! ...'], ['roadmap']])('quote %j against no lines, or that normalises to nothing, gives no match', (quote) => {
    expect(matchEvidence(quote, quote === 'roadmap' ? [] : transcript)).toMatchObject({ matched: false, how: 'none' });
  });
});

describe('tones and cuts', () => {
  it.each([
    [5, 'Strong', 'green'],
    [4.5, 'Strong', 'green'],
    [4, 'Good', 'green'],
    [3, 'Mixed', 'amber'],
    [2, 'Needs work', 'red'],
  ])('score %d reads %s', (score, word, tone) => {
    expect(scoreTone(score)).toEqual({ word, tone });
  });

  it('puts red over yellow over green', () => {
    expect(
      worstSeverity([
        { quote: 'a', severity: 'green', note: '' },
        { quote: 'b', severity: 'yellow', note: '' },
      ]),
    ).toBe('yellow');
    expect(worstSeverity([])).toBeNull();
  });

  it('cuts a long line 160 characters around the quote', () => {
    const text = `${'a'.repeat(300)}QUOTE${'b'.repeat(10)}`;
    const cut = cutAroundSpan(text, { start: 300, end: 305 });
    expect(cut).toEqual({ before: `… ${'a'.repeat(160)}`, quote: 'QUOTE', after: 'b'.repeat(10) });
  });
});

describe('the markdown export', () => {
  it('writes an interview review', () => {
    const s: InterviewScorecard = {
      kind: 'interview',
      headline: 'Solid system design, thin metrics',
      verdict: 'Hire with a follow-up on data.',
      summary: 'Clear structure.',
      overallScore: 4,
      dimensions: [
        { label: 'Structure', score: 5, comment: 'Signposted.' },
        { label: 'Depth', score: 3, comment: '' },
      ],
      keyPoints: [{ text: 'Owned the migration', evidence: [{ quote: 'I led the migration', speaker: 'You', severity: 'green', note: 'Clear ownership' }] }],
      questions: [
        {
          question: 'Tell me about a hard project.',
          answerSummary: 'The billing migration.',
          answeredWhatWasAsked: 'yes',
          madeSense: 'partly',
          score: 4,
          strengths: ['Specific', 'Calm'],
          improvements: ['Numbers'],
          strongerAnswer: 'Lead with the outcome.',
          evidence: [{ quote: 'it took five days', severity: 'yellow', note: '' }],
        },
        {
          question: 'Why us?',
          answerSummary: '',
          answeredWhatWasAsked: 'no',
          madeSense: 'no',
          score: 1,
          strengths: [],
          improvements: [],
          strongerAnswer: '',
          evidence: [],
        },
      ],
      strengths: ['Structure'],
      improvements: [],
      recommendations: ['Practise metrics'],
      moments: [{ quote: 'I am not sure', speaker: 'You', severity: 'red', note: 'Hesitation' }],
    };
    expect(scorecardToMarkdown(s)).toBe(
      [
        '## Solid system design, thin metrics',
        '',
        '**Overall score:** 4/5',
        '',
        '**Bottom line:** Hire with a follow-up on data.',
        '',
        'Clear structure.',
        '',
        '### Scores',
        '- **Structure** · 5/5: Signposted.',
        '- **Depth** · 3/5',
        '',
        '### Key points',
        '- Owned the migration',
        '  - [strong] You: "I led the migration" · Clear ownership',
        '',
        '### Strengths',
        '- Structure',
        '',
        '### Recommendations',
        '- Practise metrics',
        '',
        '### Flagged moments',
        '- [risk] You: "I am not sure" · Hesitation',
        '',
        '### Question by question',
        '',
        '#### Q1 · 4/5',
        '**Question:** Tell me about a hard project.',
        '**Your answer:** The billing migration.',
        '**Answered what was asked:** yes · **Made sense:** partly',
        '**What worked:** Specific; Calm',
        '**Improve:** Numbers',
        '',
        '**From the transcript:**',
        '- [watch] "it took five days"',
        '',
        '**A stronger answer:**',
        '',
        'Lead with the outcome.',
        '',
        '#### Q2 · 1/5',
        '**Question:** Why us?',
        '**Answered what was asked:** no · **Made sense:** no',
      ].join('\n'),
    );
  });

  it('writes a meeting review, leaving out what is empty', () => {
    const s: MeetingScorecard = {
      kind: 'meeting',
      headline: 'Beta plan agreed',
      summary: '',
      keyPoints: [{ text: 'Beta ships in May', evidence: [] }],
      decisions: [],
      actionItems: [
        { text: 'Draft the notes', owner: 'Sam', evidence: [{ quote: 'I will draft them', severity: 'green', note: '' }] },
        { text: 'Book a room', evidence: [] },
      ],
      openQuestions: [{ text: 'Who tests?', evidence: [] }],
      topics: ['Beta', 'Hiring'],
      moments: [],
    };
    expect(scorecardToMarkdown(s)).toBe(
      [
        '## Beta plan agreed',
        '',
        '**Topics:** Beta · Hiring',
        '',
        '### Key points',
        '- Beta ships in May',
        '',
        '### Action items',
        '- Draft the notes · **Sam**',
        '  - [strong] "I will draft them"',
        '- Book a room',
        '',
        '### Open questions',
        '- Who tests?',
      ].join('\n'),
    );
  });
});

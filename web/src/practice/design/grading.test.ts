// @vitest-environment node
import { describe, expect, test } from 'vitest';
import type { AIRequestOptions } from '../../ai';
import type { DesignSubmission } from './designAnswer';
import { designGradingMessage, DESIGN_REPLY_TOKENS, evaluateDesignSubmission } from './grading';

const SUBMISSION: DesignSubmission = {
  imageBase64: 'iVBORw0KGgo=',
  elementSummary: 'Components:\n- API',
  notesAndComments: '1. Reads dominate.',
  sceneJson: '{}',
};

describe('designGradingMessage', () => {
  test('the problem, the inventory and the notes between triple quotes, then the picture line and the closing ask', () => {
    expect(designGradingMessage('  Design a URL shortener. ', SUBMISSION, '')).toBe(
      [
        'PROBLEM:',
        '"""',
        'Design a URL shortener.',
        '"""',
        '',
        'DIAGRAM SHAPE INVENTORY:',
        '"""',
        'Components:\n- API',
        '"""',
        '',
        'NOTES / COMMENTS / LABELS WRITTEN ON THE CANVAS:',
        '"""',
        '1. Reads dominate.',
        '"""',
        '',
        "A PNG of the candidate's whiteboard is attached. Use it as the primary evidence, including any handwritten or typed notes visible in the image.",
        '',
        'Grade the diagram + notes together as the full answer, then write the DETAILED modelAnswer guide.',
      ].join('\n'),
    );
  });

  test('an empty drawing without a picture, a reference block ahead, and long fields cut', () => {
    const message = designGradingMessage('Q'.repeat(7000), { ...SUBMISSION, imageBase64: null, elementSummary: '', notesAndComments: ' ' }, '=== REF ===');
    expect(message.startsWith('=== REF ===\n\nPROBLEM:\n"""\n' + 'Q'.repeat(6000) + '\n"""')).toBe(true);
    expect(message).toContain('DIAGRAM SHAPE INVENTORY:\n"""\n(empty)\n"""');
    expect(message).toContain('NOTES / COMMENTS / LABELS WRITTEN ON THE CANVAS:\n"""\n(none)\n"""');
    expect(message).toContain('No image was attached. Grade from the shape inventory and notes only.');
    expect(message).not.toContain('PNG of the candidate');
  });
});

describe('evaluateDesignSubmission', () => {
  test('one collected, structured reply with the picture, no memory or web, under the system-design reference', async () => {
    const calls: AIRequestOptions[] = [];
    const references: unknown[] = [];
    const verdict = await evaluateDesignSubmission(
      { question: 'Design a URL shortener.', submission: SUBMISSION, roleLevel: 'Senior engineer' },
      {
        stream: async function* (options) {
          calls.push(options);
          yield '{"passed": true, "score": "4.6", "feedback": "Good.", ';
          yield '"hints": ["Add a cache"], "hintDiagrams": [], "modelAnswer": "### 1. Requirements & scale"}';
        },
        referenceBlock: async (request) => {
          references.push(request);
          return '=== INTERVIEW REFERENCE ===';
        },
        solutionFormat: () => 'SYSTEM-DESIGN SOLUTION FORMAT: six headings',
      },
    );
    expect(references).toEqual([{ category: 'system_design', query: 'Design a URL shortener.', roleLevel: 'Senior engineer', signal: undefined }]);
    expect(calls).toHaveLength(1);
    const call = calls[0]!;
    expect(call).toMatchObject({ structured: true, useWeb: false, maxTokens: DESIGN_REPLY_TOKENS, imagesBase64: ['iVBORw0KGgo='] });
    expect(call.retrieve).toBeUndefined();
    expect(DESIGN_REPLY_TOKENS).toBe(8192);
    expect(call.userMessage.startsWith('=== INTERVIEW REFERENCE ===\n\nPROBLEM:')).toBe(true);
    expect(call.systemPrompt).toContain('SYSTEM-DESIGN SOLUTION FORMAT: six headings');
    expect(call.systemPrompt).toContain('hintDiagrams');
    expect(verdict).toMatchObject({ passed: true, score: 5, feedback: 'Good.', hints: ['Add a cache'], hintDiagrams: [''] });
  });

  test('no picture is sent when there is none; an abort during the reply ends the grading', async () => {
    const controller = new AbortController();
    const calls: AIRequestOptions[] = [];
    const grading = evaluateDesignSubmission(
      { question: 'Q', submission: { ...SUBMISSION, imageBase64: null }, signal: controller.signal },
      {
        stream: async function* (options) {
          calls.push(options);
          controller.abort();
          yield '{"score": 4}';
        },
        referenceBlock: async () => '',
      },
    );
    await expect(grading).rejects.toMatchObject({ name: 'AbortError' });
    expect(calls[0]!.imagesBase64).toBeUndefined();
    expect(calls[0]!.userMessage.startsWith('PROBLEM:')).toBe(true);
  });
});

test('a reference block that fails is left out of the message', async () => {
  const messages: string[] = [];
  await evaluateDesignSubmission(
    { question: 'Q', submission: SUBMISSION },
    {
      stream: async function* (options: AIRequestOptions) {
        messages.push(options.userMessage);
        yield '{"score": 3}';
      },
      referenceBlock: async () => Promise.reject(new Error('library down')),
    },
  );
  expect(messages[0]!.startsWith('PROBLEM:')).toBe(true);
});

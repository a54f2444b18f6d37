// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AITextRequest } from './aiText';
import { generateSystemPrompt, readGeneratedReply } from './generatePrompt';

afterEach(() => vi.restoreAllMocks());

const DESCRIPTION = 'reviews my pull requests for security issues';

describe('reading the reply of "Generate with AI"', () => {
  it.each([
    ['a bare object', '{"prompt_name": "PR Reviewer", "system_prompt": "Review code."}', { name: 'PR Reviewer', prompt: 'Review code.' }],
    ['a fenced object marked json', '```json\n{"prompt_name": "PR Reviewer", "system_prompt": "Review code."}\n```', { name: 'PR Reviewer', prompt: 'Review code.' }],
    ['a fence marked JSON in capitals', '```JSON\n{"system_prompt": "Review code."}\n```', { name: 'Custom Prompt', prompt: 'Review code.' }],
    [
      'chatter around the object',
      'Sure! Here it is: {"prompt_name": " Reviewer ", "system_prompt": "Review."} Hope it helps {:',
      { name: 'Reviewer', prompt: 'Review.' },
    ],
    ['a blank name', '{"prompt_name": "  ", "system_prompt": "Review."}', { name: 'Custom Prompt', prompt: 'Review.' }],
    ['a name that is not text', '{"prompt_name": 7, "system_prompt": "Review."}', { name: 'Custom Prompt', prompt: 'Review.' }],
    ['braces inside the text', '{"prompt_name": "A", "system_prompt": "Answer as {json}."}', { name: 'A', prompt: 'Answer as {json}.' }],
  ])('takes the persona from %s', (_case, reply, expected) => {
    expect(readGeneratedReply(reply, DESCRIPTION)).toEqual({ ok: true, ...expected });
  });

  it.each([
    ['plain prose', 'You review pull requests carefully.'],
    ['an object without the text', '{"prompt_name": "Reviewer"}'],
    ['an object with a blank text', '{"prompt_name": "Reviewer", "system_prompt": "   "}'],
    ['an object cut off', '{"prompt_name": "Reviewer", "system_prompt": "Rev'],
  ])('keeps %s as the text, named after the description', (_case, reply) => {
    expect(readGeneratedReply(reply, DESCRIPTION)).toEqual({ ok: true, name: 'reviews my pull requests', prompt: reply });
  });

  it('names a plain reply "Custom Prompt" when the description has no words', () => {
    expect(readGeneratedReply('Be kind.', '   ')).toEqual({ ok: true, name: 'Custom Prompt', prompt: 'Be kind.' });
  });

  it.each([
    ['an empty reply', '', 'The model returned an empty response. Please try again.'],
    ['a pipeline error', 'Error in fetchAIResponse: Backend chat error 503: no provider', 'Error in fetchAIResponse: Backend chat error 503: no provider'],
    ['a network error text', 'Network error: offline', 'Network error: offline'],
  ])('shows %s as the error', (_case, reply, error) => {
    expect(readGeneratedReply(reply, DESCRIPTION)).toEqual({ ok: false, error });
  });
});

function fakeStream(pieces: string[] | Error) {
  const requests: AITextRequest[] = [];
  const stream = async function* (request: AITextRequest) {
    requests.push(request);
    if (pieces instanceof Error) throw pieces;
    yield* pieces;
  };
  return { stream, requests };
}

describe('generating a persona', () => {
  it('asks once, with the trimmed description quoted, and reads the streamed pieces as one text', async () => {
    const { stream, requests } = fakeStream(['  ```json\n{"prompt_name": "Rev', 'iewer", "system_prompt": "Check PRs."}', '\n```\n ']);
    await expect(generateSystemPrompt(`  ${DESCRIPTION}\n`, stream)).resolves.toEqual({ ok: true, name: 'Reviewer', prompt: 'Check PRs.' });
    expect(requests).toHaveLength(1);
    expect(requests[0]!.systemPrompt).toBe(
      'You are an expert prompt engineer. You write clear, effective system prompts. Reply with only a compact JSON object and nothing else.',
    );
    expect(requests[0]!.userMessage).toBe(
      `Write a single, high-quality system prompt for an AI assistant based on this description:\n\n"${DESCRIPTION}"\n\n` +
        'Respond with ONLY a raw JSON object (no markdown, no code fences, no commentary) exactly like this:\n' +
        '{"prompt_name": "<a short 3-5 word title>", "system_prompt": "<the full system prompt as one string>"}',
    );
  });

  it('asks nothing for a blank description', async () => {
    const { stream, requests } = fakeStream([]);
    await expect(generateSystemPrompt(' \n', stream)).resolves.toEqual({ ok: false, error: 'Please describe what you want' });
    expect(requests).toHaveLength(0);
  });

  it.each([
    [new Error('Error in fetchAIResponse: Not signed in.'), 'Error in fetchAIResponse: Not signed in.'],
    [new Error(''), 'Failed to generate prompt'],
  ])('shows a failed request as %s', async (failure, error) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { stream } = fakeStream(failure);
    await expect(generateSystemPrompt(DESCRIPTION, stream)).resolves.toEqual({ ok: false, error });
    expect(logged).toHaveBeenCalledWith('Error generating system prompt:', failure);
  });
});

import { describe, expect, it } from 'vitest';
import { abortError, errorText, isAbortError } from './errors';

describe('errorText', () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;
  it.each<[string, unknown, string, string]>([
    ['a string', 'disk full', 'disk full', 'disk full'],
    ['an Error', new TypeError('Load failed'), 'Load failed', 'Load failed'],
    ['an Error without a message', new Error(''), '', ''],
    ['an object with a message', { message: 'no monitor' }, 'no monitor', '-'],
    ['an object without one', { code: 7 }, '{"code":7}', '-'],
    ['an object with no JSON', circular, '[object Object]', '-'],
    ['undefined', undefined, 'undefined', '-'],
    ['a number', 404, '404', '-'],
  ])('reads %s', (_kind, reason, text, withOtherwise) => {
    expect(errorText(reason)).toBe(text);
    expect(errorText(reason, '-')).toBe(withOtherwise);
  });
});

describe('errorText with the stack', () => {
  // What the web view's JavaScriptCore gives: the frames alone.
  const framesOnly = Object.assign(new RangeError('too deep'), { stack: 'f@tavelin://localhost/a.js:1:2\ng@tavelin://localhost/a.js:3:4' });
  const noStack = Object.assign(new Error('gone'), { stack: undefined });
  it.each<[string, unknown, RegExp]>([
    ['an Error whose stack carries its message', new TypeError('bad'), /^TypeError: bad\n\s+at /],
    ['an Error whose stack holds only the frames', framesOnly, /^RangeError: too deep\nf@tavelin:\/\/localhost\/a\.js:1:2\ng@/],
    ['an Error without a stack', noStack, /^Error: gone$/],
    ['a string', 'text', /^text$/],
    ['an object', { code: 1 }, /^\{"code":1\}$/],
  ])('reads %s', (_kind, reason, pattern) => {
    expect(errorText(reason, { stack: true })).toMatch(pattern);
  });
});

describe('abort errors', () => {
  // Only a failure named so is work stopped on purpose: a failure that merely says "aborted" (a
  // wrapped one, a server's text) is a failure to show.
  it.each<[string, unknown, boolean]>([
    ["fetch's rejection", new DOMException('The operation was aborted.', 'AbortError'), true],
    ['an Error named so', Object.assign(new Error('Speech was stopped.'), { name: 'AbortError' }), true],
    ['what this program throws', abortError('The review was cancelled.'), true],
    ['a time-out', new DOMException('The operation timed out.', 'TimeoutError'), false],
    ['an Error that says aborted', new Error('aborted'), false],
    ['text that says aborted', 'Request aborted', false],
    ['nothing', null, false],
  ])('%s is one: %s', (_kind, reason, expected) => {
    expect(isAbortError(reason)).toBe(expected);
  });

  it('keeps the message it is given', () => {
    expect(abortError().message).toBe('The operation was aborted.');
    expect(abortError('Speech was stopped.')).toMatchObject({ name: 'AbortError', message: 'Speech was stopped.' });
  });
});

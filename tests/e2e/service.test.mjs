// The service client in the real program, through the page API, against the loopback stand-in
// (lib/standin.mjs) for the Tavelin service and its upstreams: every command's reply, its failure
// texts, the headers and their order on every request, the chat's events, the two reports and
// the transcription's fallback.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { after, before, beforeEach, describe, test } from './lib/test.mjs';
import { StandIn } from './lib/standin.mjs';
import { APP_VERSION, TAVELIN_BIN, freePort, startTavelin } from './lib/webdriver.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

// The identifier the program reads, found the way it finds it.
const MACHINE_ID = ['/etc/machine-id', '/var/lib/dbus/machine-id'].filter((p) => existsSync(p)).map((p) => readFileSync(p, 'utf8').trim())[0];
const needsMachineId = MACHINE_ID ? {} : { skip: 'this machine has no machine id' };

const KEY = 'test-key';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const JSON_TYPE = { 'Content-Type': 'application/json' };

// Invokes `cmd` in the page, collecting the chat events that arrive meanwhile.
const CALL = `
const [cmd, args] = arguments;
const done = arguments[arguments.length - 1];
const host = window.__TAVELIN__;
const events = [];
(async () => {
  const unChunk = await host.listen('chat_stream_chunk', (e) => events.push(['chunk', e.payload]));
  const unComplete = await host.listen('chat_stream_complete', (e) => events.push(['complete', e.payload]));
  let reply;
  try {
    const value = await host.invoke(cmd, args);
    reply = { ok: true, value, text: JSON.stringify(value) };
  } catch (e) {
    reply = { ok: false, error: typeof e === 'string' ? e : String(e && e.message || e) };
  }
  await new Promise((r) => setTimeout(r, 100));
  await unChunk();
  await unComplete();
  return { ...reply, events };
})().then(done, (e) => done({ ok: false, error: 'script: ' + e }));`;

const names = (r) => r.headers.map(([n]) => n);
const header = (r, name) => r.headers.find(([n]) => n.toLowerCase() === name.toLowerCase())?.[1];

describe('the service commands', () => {
  let svc;
  let run;
  let s;
  const call = (cmd, args = {}) => s.executeAsync(CALL, [cmd, args], 30_000);
  // The session configuration the stand-in hands out; `extra` replaces or adds members.
  const config = (extra = {}) => ({
    status: 200,
    headers: JSON_TYPE,
    body: JSON.stringify({
      url: `${svc.url}/up/chat`,
      user_token: 'up-token',
      model: 'gpt-test',
      body: '{"temperature":0.5}',
      customer_id: 42,
      errors: [
        { includes: 'rate limited', error: 'The model is busy. Try again in a minute.' },
        ['error sending request', 'Cannot reach the model.'],
        { includes: ' ', error: 'Something else went wrong.' },
      ],
      ...extra,
    }),
  });

  before(async () => {
    svc = await StandIn.start();
    run = await startTavelin({
      profile: 'service',
      // A base address ending in "/": most paths keep it ("//api"), the activity query and the
      // reports trim it.
      env: { APP_ENDPOINT: `${svc.url}/svc/`, API_ACCESS_KEY: KEY, TAVELIN_LOG: 'info,tavelin_lib::api=debug' },
    });
    s = run.session;
    await s.switchToLabel('main');
  });

  after(async () => {
    await run?.stop();
    await svc?.close();
  });

  beforeEach(() => svc.reset());

  test('fetch_models: the models as the service listed them, seven keys each', needsMachineId, async () => {
    svc.script('POST /svc//api/models', {
      status: 200,
      headers: JSON_TYPE,
      body: JSON.stringify({
        extra: [1, { models: 'ignored' }],
        models: [
          { isAvailable: false, modality: 'text', description: 'Fast', model: 'gpt-x', id: 'g1', name: 'GPT X', provider: 'openai', tier: 'pro' },
          ['anthropic', 'Claude', 'c1', 'claude-y', 'Careful', 'text+image', true],
        ],
      }),
    });
    const r = await call('fetch_models');
    assert.equal(r.ok, true, r.error);
    assert.equal(
      r.text,
      '[{"provider":"openai","name":"GPT X","id":"g1","model":"gpt-x","description":"Fast","modality":"text","isAvailable":false},' +
        '{"provider":"anthropic","name":"Claude","id":"c1","model":"claude-y","description":"Careful","modality":"text+image","isAvailable":true}]',
    );
    const [req] = svc.of('POST /svc//api/models');
    assert.equal(req.requestLine, 'POST /svc//api/models HTTP/1.1');
    assert.deepEqual(names(req), ['Host', 'Content-Type', 'Authorization', 'machine_id', 'app_version', 'Content-Length']);
    assert.deepEqual(req.headers.slice(1, 5), [
      ['Content-Type', 'application/json'],
      ['Authorization', `Bearer ${KEY}`],
      ['machine_id', MACHINE_ID],
      ['app_version', APP_VERSION],
    ]);
    assert.equal(req.body.length, 0);
  });

  test('fetch_models: 299 is a success, 300 a status failure; parse and send failures', async () => {
    svc.script('POST /svc//api/models', [
      { status: 299, headers: JSON_TYPE, body: '{"models":[]}' },
      { status: 300, body: 'many' },
      { status: 404, headers: JSON_TYPE, body: '{"message":"M","error":"no such workspace"}' },
      { status: 200, headers: JSON_TYPE, body: '{"models":[{"provider":"p"}]}' },
      { status: 204 },
      { status: 599, body: 'odd' },
      { close: 'no-answer' },
    ]);
    assert.equal((await call('fetch_models')).text, '[]');
    assert.equal((await call('fetch_models')).error, 'Server error (300 Multiple Choices): many');
    assert.equal((await call('fetch_models')).error, 'Server error (404 Not Found): no such workspace');
    assert.equal((await call('fetch_models')).error, 'Failed to parse models response: error decoding response body');
    assert.equal((await call('fetch_models')).error, 'Failed to parse models response: error decoding response body');
    assert.equal((await call('fetch_models')).error, 'Server error (599 <unknown status code>): odd');
    assert.equal((await call('fetch_models')).error, 'Failed to make models request: error sending request');
  });

  test('fetch_prompts: the record written in its own order, with two headers only', async () => {
    svc.script('POST /svc//api/prompts', {
      status: 200,
      headers: JSON_TYPE,
      body: '{"last_updated":"2026-12-01","total":-3,"prompts":[{"modelName":"N","modelId":"id","prompt":"P","title":"T","x":1}],"more":null}',
    });
    const r = await call('fetch_prompts');
    assert.equal(r.ok, true, r.error);
    assert.equal(r.text, '{"prompts":[{"title":"T","prompt":"P","modelId":"id","modelName":"N"}],"total":-3,"last_updated":"2026-12-01"}');
    const [req] = svc.of('POST /svc//api/prompts');
    assert.deepEqual(req.headers.slice(1, -1), [
      ['Content-Type', 'application/json'],
      ['Authorization', `Bearer ${KEY}`],
    ]);

    svc.script('POST /svc//api/prompts', { status: 200, headers: JSON_TYPE, body: '{"prompts":[],"total":2147483648}' });
    assert.equal((await call('fetch_prompts')).error, 'Failed to parse prompts response: error decoding response body');
    svc.script('POST /svc//api/prompts', { status: 500, body: '<html>down</html>' });
    assert.equal((await call('fetch_prompts')).error, 'Server error (500 Internal Server Error): <html>down</html>');
  });

  test('create_system_prompt: sends the text unchanged and returns the two fields in order', needsMachineId, async () => {
    svc.script('POST /svc//api/prompt', {
      status: 200,
      headers: JSON_TYPE,
      body: '{"system_prompt":"You coach.","id":7,"prompt_name":"Coach"}',
    });
    const r = await call('create_system_prompt', { userPrompt: '  Be a "coach"\n' });
    assert.equal(r.ok, true, r.error);
    assert.equal(r.text, '{"prompt_name":"Coach","system_prompt":"You coach."}');
    const [req] = svc.of('POST /svc//api/prompt');
    assert.equal(req.text, '{"user_prompt":"  Be a \\"coach\\"\\n"}');
    assert.deepEqual(names(req), ['Host', 'Content-Type', 'Authorization', 'machine_id', 'app_version', 'Content-Length']);

    svc.script('POST /svc//api/prompt', { status: 404, headers: JSON_TYPE, body: '{"error":"gone","message":"M"}' });
    assert.equal((await call('create_system_prompt', { userPrompt: 'x' })).error, 'Server error (404 Not Found): gone');
  });

  test('get_activity: the answer passed through with its keys in order', needsMachineId, async () => {
    svc.script('GET /svc/api/activity', { status: 200, headers: JSON_TYPE, body: '{"b":1,"a":{"d":[1,2.5],"c":null},"b":2}' });
    const r = await call('get_activity');
    assert.equal(r.ok, true, r.error);
    assert.equal(r.text, '{"a":{"c":null,"d":[1,2.5]},"b":2}');
    const [req] = svc.of('GET /svc/api/activity');
    assert.equal(req.requestLine, 'GET /svc/api/activity HTTP/1.1');
    assert.deepEqual(req.headers.slice(1), [
      ['Authorization', `Bearer ${KEY}`],
      ['machine_id', MACHINE_ID],
      ['app_version', APP_VERSION],
    ]);

    svc.script('GET /svc/api/activity', [
      { status: 401, headers: JSON_TYPE, body: '{"error":"E","message":"Token expired"}' },
      { status: 200, body: '' },
      { status: 200, headers: JSON_TYPE, body: '[]' },
    ]);
    assert.equal((await call('get_activity')).error, 'Server error (401 Unauthorized): Token expired');
    assert.equal((await call('get_activity')).error, 'Failed to parse activity response: error decoding response body');
    assert.equal((await call('get_activity')).text, '[]');
  });

  test('chat_stream_response: chunks, then the whole answer, then the usage report', needsMachineId, async () => {
    const euro = Buffer.from('€');
    svc.script('GET /svc//api/response', config());
    svc.script('POST /up/chat', {
      status: 200,
      headers: { 'Content-Type': 'text/event-stream' },
      write: [
        { data: ': keep-alive\n\n' },
        { data: 'data: {"choices":[{"delta":{"content":"Hel"}}]}\n', delayMs: 20 },
        { data: 'data: {"choices":[{"delta":{"content":"lo "}}]}\r\ndata: {"choices":[{"delta":', delayMs: 20 },
        { data: Buffer.concat([Buffer.from('{"content":"'), euro.subarray(0, 2)]), delayMs: 20 },
        { data: Buffer.concat([euro.subarray(2), Buffer.from('"}}]}\n')]), delayMs: 20 },
        { data: 'data: {"choices":[],"usage":{"total_tokens":12,"prompt_tokens":5}}\n', delayMs: 20 },
        { data: 'data: [DONE]\n', delayMs: 20 },
      ],
    });
    const history = JSON.stringify([{ role: 'assistant', content: 'Earlier' }]);
    const r = await call('chat_stream_response', { userMessage: 'Hi', systemPrompt: 'Be brief', history });
    assert.equal(r.ok, true, r.error);
    assert.equal(r.value, 'Hello €');
    assert.deepEqual(r.events, [
      ['chunk', 'Hel'],
      ['chunk', 'lo '],
      ['chunk', '€'],
      ['complete', 'Hello €'],
    ]);

    const [cfg] = svc.of('GET /svc//api/response');
    assert.deepEqual(cfg.headers.slice(1), [
      ['Content-Type', 'application/json'],
      ['Authorization', `Bearer ${KEY}`],
      ['machine_id', MACHINE_ID],
    ]);
    const [up] = svc.of('POST /up/chat');
    assert.deepEqual(names(up), ['Host', 'Content-Type', 'Authorization', 'Content-Length']);
    assert.equal(header(up, 'Authorization'), 'Bearer up-token');
    assert.equal(
      up.text,
      '{"messages":[{"content":"Be brief","role":"system"},{"content":"Earlier","role":"assistant"},' +
        '{"content":[{"text":"Hi","type":"text"}],"role":"user"}],"model":"gpt-test","stream":true,"temperature":0.5}',
    );

    const [usage] = await svc.waitFor('POST /svc/api/activity');
    assert.deepEqual(names(usage), ['Host', 'Authorization', 'Content-Type', 'Content-Length']);
    assert.equal(usage.text, `{"ai_model":"gpt-test","app_version":"${APP_VERSION}","machine_id":"${MACHINE_ID}","usage":{"prompt_tokens":5,"total_tokens":12}}`);
    assert.ok(await svc.noneWithin('POST /svc/api/error', 300));
  });

  test('chat_stream_response: an answer without content ends empty, with no usage report', async () => {
    svc.script('GET /svc//api/response', config({ body: '' }));
    svc.script('POST /up/chat', { status: 200, body: 'data: {"choices":[{"delta":{"content":""}}]}\nevent: x\n' });
    const r = await call('chat_stream_response', { userMessage: 'Hi', imageBase64: ['iVBORw0KGgoAAAANSUhEUg==', 5] });
    assert.deepEqual(r.events, [
      ['chunk', ''],
      ['complete', ''],
    ]);
    assert.equal(r.value, '');
    const [up] = svc.of('POST /up/chat');
    assert.match(up.text, /"image_url":\{"url":"data:image\/png;base64,iVBORw0KGgoAAAANSUhEUg=="\}/);
    assert.ok(await svc.noneWithin('POST /svc/api/activity', 400));
  });

  test('chat_stream_response: the end marker drops the rest of its piece, not later pieces', async () => {
    svc.script('GET /svc//api/response', config({ body: '' }));
    const data = (text) => `data: {"choices":[{"delta":{"content":"${text}"}}]}\n`;
    svc.script('POST /up/chat', {
      status: 200,
      write: [{ data: `${data('A')}data: [DONE]\n${data('dropped')}` }, { data: data('later'), delayMs: 80 }],
    });
    const r = await call('chat_stream_response', { userMessage: 'Hi' });
    assert.deepEqual(r.events, [
      ['chunk', 'A'],
      ['chunk', 'later'],
      ['complete', 'Alater'],
    ]);
  });

  test('chat_stream_response: a status failure is mapped by the error table and reported', needsMachineId, async () => {
    svc.script('GET /svc//api/response', config());
    svc.script('POST /up/chat', { status: 429, headers: JSON_TYPE, body: '{"error":"rate limited","message":"slow down"}' });
    const r = await call('chat_stream_response', { userMessage: 'Hi' });
    assert.equal(r.ok, false);
    assert.equal(r.error, 'The model is busy. Try again in a minute.');
    assert.deepEqual(r.events, []);
    const [report] = await svc.waitFor('POST /svc/api/error');
    assert.deepEqual(names(report), ['Host', 'Authorization', 'Content-Type', 'Content-Length']);
    assert.equal(
      report.text,
      JSON.stringify({
        app_version: APP_VERSION,
        endpoint: '/api/chat',
        error_message: '429 Too Many Requests: {"error":"rate limited","message":"slow down"}',
        machine_id: MACHINE_ID,
        model: '',
        provider: '',
      }),
    );
  });

  test('chat_stream_response: send and read failures', needsMachineId, async () => {
    const closed = await freePort();
    svc.script('GET /svc//api/response', config({ url: `http://127.0.0.1:${closed}/v1/chat` }));
    assert.equal((await call('chat_stream_response', { userMessage: 'Hi' })).error, 'Cannot reach the model.');
    const [sendReport] = await svc.waitFor('POST /svc/api/error');
    assert.equal(JSON.parse(sendReport.text).error_message, `error sending request for url (http://127.0.0.1:${closed}/v1/chat)`);

    svc.reset();
    svc.script('GET /svc//api/response', config({ errors: [] }));
    svc.script('POST /up/chat', {
      status: 200,
      write: [{ data: 'data: {"choices":[{"delta":{"content":"partial"}}]}\n' }],
      end: 'close',
    });
    const cut = await call('chat_stream_response', { userMessage: 'Hi' });
    assert.equal(cut.error, 'Something went wrong. Please try switching to a different model or contact support.');
    assert.deepEqual(cut.events, [['chunk', 'partial']]);
    const [readReport] = await svc.waitFor('POST /svc/api/error');
    assert.equal(JSON.parse(readReport.text).error_message, 'error decoding response body');
  });

  test('the reports: a debug line before an error report, a warning when it got no answer, nothing else', needsMachineId, async () => {
    // The program's log lines about the service client since `from`, without their time stamps.
    const apiLines = (from) =>
      run.app.stdout
        .slice(from)
        .split('\n')
        .filter((l) => l.includes(' tavelin_lib::api: '))
        .map((l) => l.slice(l.search(/(DEBUG|INFO|WARN|ERROR) tavelin_lib::api: /)));
    const settle = async (from, count) => {
      for (let i = 0; i < 100 && apiLines(from).length < count; i++) await sleep(50);
      await sleep(200); // and nothing more comes
      return apiLines(from);
    };

    // No answer to the error report: the debug line with the body it sent, then the warning.
    svc.script('GET /svc//api/response', config());
    svc.script('POST /up/chat', { status: 503, body: 'busy' });
    svc.script('POST /svc/api/error', { close: 'no-answer' });
    let from = run.app.stdout.length;
    assert.equal((await call('chat_stream_response', { userMessage: 'Hi' })).error, 'Something else went wrong.');
    const [unanswered] = await svc.waitFor('POST /svc/api/error');
    assert.deepEqual(await settle(from, 2), [
      `DEBUG tavelin_lib::api: Reporting API error: ${unanswered.text}`,
      `WARN tavelin_lib::api: Failed to report API error: error sending request for url (${svc.url}/svc/api/error)`,
    ]);

    // A failure status is an answer: no warning, no retry.
    svc.reset();
    svc.script('GET /svc//api/response', config());
    svc.script('POST /up/chat', { status: 503, body: 'busy' });
    svc.script('POST /svc/api/error', { status: 500, body: 'report store down' });
    from = run.app.stdout.length;
    await call('chat_stream_response', { userMessage: 'Hi' });
    const [refused] = await svc.waitFor('POST /svc/api/error');
    assert.deepEqual(await settle(from, 1), [`DEBUG tavelin_lib::api: Reporting API error: ${refused.text}`]);
    assert.equal(svc.of('POST /svc/api/error').length, 1);

    // The usage report logs nothing, not even when it gets no answer.
    svc.reset();
    svc.script('GET /svc//api/response', config());
    svc.script('POST /up/chat', { status: 200, body: 'data: {"choices":[{"delta":{"content":"ok"}}]}\n' });
    svc.script('POST /svc/api/activity', { close: 'no-answer' });
    from = run.app.stdout.length;
    assert.equal((await call('chat_stream_response', { userMessage: 'Hi' })).value, 'ok');
    await svc.waitFor('POST /svc/api/activity');
    assert.deepEqual(await settle(from, 0), []);
  });

  test('chat_stream_response: a file:// endpoint is refused and nothing of the file comes back', needsMachineId, async () => {
    svc.script('GET /svc//api/response', config({ url: 'file:///etc/passwd', errors: [] }));
    const r = await call('chat_stream_response', { userMessage: 'Hi' });
    assert.equal(r.error, 'Something went wrong. Please try switching to a different model or contact support.');
    const [report] = await svc.waitFor('POST /svc/api/error');
    assert.equal(JSON.parse(report.text).error_message, 'builder error for url (file:///etc/passwd)');
    const passwd = readFileSync('/etc/passwd', 'utf8').split('\n')[0];
    for (const text of [r.error, report.text, JSON.stringify(r.events)]) assert.ok(!text.includes(passwd), text);
  });

  test('chat_stream_response: a failed configuration fetch is returned as it is', async () => {
    svc.script('GET /svc//api/response', [
      { status: 403, headers: JSON_TYPE, body: '{"message":"Workspace disabled"}' },
      { status: 200, headers: JSON_TYPE, body: '{"url":"u","user_token":"t","model":"m","model":"twice","body":""}' },
    ]);
    assert.equal((await call('chat_stream_response', { userMessage: 'Hi' })).error, 'Server error (403 Forbidden): Workspace disabled');
    assert.equal((await call('chat_stream_response', { userMessage: 'Hi' })).error, 'Failed to parse API config response: error decoding response body');
    assert.ok(await svc.noneWithin('POST /svc/api/error', 300));
  });

  const audio = () => ({
    url: `${svc.url}/stt/primary`,
    model: 'whisper-1',
    user_token: 'p-token',
    fallback_url: `${svc.url}/stt/fallback`,
    fallback_user_token: 'f-token',
    headers: [{ key: ' language ', value: ' en ' }, ['   ', 'skipped']],
  });
  const wav = Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(40, 1), Buffer.from([0, 255, 7])]);

  test('transcribe_audio: the fallback answers when the first endpoint fails, silently', async () => {
    svc.script('GET /svc//api/response', config({ user_audio: audio() }));
    svc.script('POST /stt/primary', { status: 500, body: 'boom' });
    svc.script('POST /stt/fallback', { status: 200, headers: JSON_TYPE, body: '{"transcription":"second","text":"hello there"}' });
    const r = await call('transcribe_audio', { audioBase64: `data:audio/wav;base64,${wav.toString('base64')}` });
    assert.equal(r.ok, true, r.error);
    assert.equal(r.text, '{"success":true,"transcription":"hello there","error":null}');
    for (const [key, token] of [
      ['POST /stt/primary', 'p-token'],
      ['POST /stt/fallback', 'f-token'],
    ]) {
      const [req] = svc.of(key);
      assert.deepEqual(names(req), ['Host', 'Authorization', 'Content-Length', 'Content-Type'], key);
      assert.equal(header(req, 'Authorization'), `Bearer ${token}`);
      assert.match(header(req, 'Content-Type'), /^multipart\/form-data; boundary=/);
      assert.deepEqual(
        req.parts.map((p) => [p.name, p.filename, p.contentType, p.data.toString('latin1')]),
        [
          ['file', 'audio.wav', 'audio/wav', wav.toString('latin1')],
          ['model', null, null, 'whisper-1'], // no fallback model: the first one's
          ['language', null, null, ' en '],
        ],
      );
    }
    assert.ok(await svc.noneWithin('POST /svc/api/error', 400));
    assert.doesNotMatch(run.app.stdout, /Audio transcription failed/);
  });

  test('transcribe_audio: when every endpoint fails, a warning, a report and one text', needsMachineId, async () => {
    const closed = await freePort();
    svc.script('GET /svc//api/response', config({ user_audio: { ...audio(), fallback_url: `http://127.0.0.1:${closed}/stt` } }));
    svc.script('POST /stt/primary', { status: 500, body: 'boom' });
    const r = await call('transcribe_audio', { audioBase64: wav.toString('base64') });
    assert.equal(r.error, 'Transcription failed. Please try again.');
    const primary = 'Transcription request returned 500 Internal Server Error with body: boom';
    const fallback = `Transcription request failed to send: error sending request for url (http://127.0.0.1:${closed}/stt)`;
    const [report] = await svc.waitFor('POST /svc/api/error');
    assert.equal(JSON.parse(report.text).endpoint, '/api/transcribe');
    assert.equal(JSON.parse(report.text).error_message, `Primary: ${primary} | Fallback: ${fallback}`);
    const line = run.app.stdout.split('\n').find((l) => l.includes('Audio transcription failed for all configured endpoints'));
    assert.ok(line, run.app.stdout.slice(-2000));
    assert.match(line, /WARN tavelin_lib::api: Audio transcription failed for all configured endpoints/);
    assert.ok(line.includes(`primary_error="${primary}"`), line);
    assert.ok(line.includes(`fallback_error="${fallback}"`), line);
  });

  test('transcribe_audio: the answer is read by its declared charset; a body cut short fails the attempt', needsMachineId, async () => {
    svc.script('GET /svc//api/response', config({ user_audio: { ...audio(), fallback_url: null } }));
    svc.script('POST /stt/primary', [
      { status: 200, headers: { 'Content-Type': 'text/plain; charset=ISO-8859-1' }, body: Buffer.from([0x20, 0x63, 0x61, 0x66, 0xe9, 0x0a]) },
      { status: 200, headers: JSON_TYPE, body: '"quoted"' },
      { status: 200, headers: { 'Content-Type': 'text/plain' }, write: [{ data: 'half of it' }], end: 'close' },
    ]);
    const audioBase64 = wav.toString('base64');
    assert.equal((await call('transcribe_audio', { audioBase64 })).value.transcription, ' caf\u00e9\n'); // the Latin-1 byte 0xE9 read as é
    assert.equal((await call('transcribe_audio', { audioBase64 })).value.transcription, '"quoted"');
    assert.ok(await svc.noneWithin('POST /svc/api/error', 200));
    assert.equal((await call('transcribe_audio', { audioBase64 })).error, 'Transcription failed. Please try again.');
    const [report] = await svc.waitFor('POST /svc/api/error');
    assert.equal(
      JSON.parse(report.text).error_message,
      'Primary: Failed to read transcription response: error decoding response body | Fallback: fallback not configured',
    );
  });

  test('transcribe_audio: not configured, undecodable audio, no fallback', async () => {
    svc.script('GET /svc//api/response', [config(), config({ user_audio: audio() }), config({ user_audio: { ...audio(), fallback_user_token: null } })]);
    assert.equal((await call('transcribe_audio', { audioBase64: '!!' })).error, 'Audio transcription is not configured for this workspace. Please contact support.');
    assert.equal((await call('transcribe_audio', { audioBase64: 'UklGR' })).error, 'Failed to decode audio data: Invalid input length: 5');
    svc.script('POST /stt/primary', { status: 200, body: ' \n ' });
    assert.equal((await call('transcribe_audio', { audioBase64: 'UklGRg==' })).error, 'Transcription failed. Please try again.');
    assert.equal(svc.of('POST /stt/fallback').length, 0);
    if (MACHINE_ID) {
      const [report] = await svc.waitFor('POST /svc/api/error');
      assert.equal(JSON.parse(report.text).error_message, 'Primary: Transcription response was empty | Fallback: fallback not configured');
    }
  });
});

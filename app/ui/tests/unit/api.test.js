import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBridge, unwrapEnvelope } from '../../src/bridge.js';
import { errorText, holdSubscription, pageChannel } from '../../src/api.js';

// A window with the web view's message handler; `answer` plays the shell's part for each message.
function shellWindow(answer) {
  const win = new EventTarget();
  win.CustomEvent = CustomEvent;
  win.posted = [];
  win.webkit = {
    messageHandlers: {
      tolvane: {
        postMessage: async (message) => {
          win.posted.push(message);
          return answer(message);
        },
      },
    },
  };
  return win;
}

// An event stream the test opens, feeds and breaks by hand.
class ScriptedSource {
  static all = [];
  constructor(url) {
    this.url = url;
    this.readyState = 0;
    ScriptedSource.all.push(this);
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  send(data) {
    this.onmessage?.({ data: typeof data === 'string' ? data : JSON.stringify(data) });
  }
  fail() {
    this.readyState = 0; // the browser is about to reconnect
    this.onerror?.();
  }
  close() {
    this.readyState = 2;
    this.closed = true;
  }
}

// A window without the handler: the loopback transport, with `respond` as the server's answer to each request.
function loopbackWindow(search, respond) {
  const win = new EventTarget();
  win.CustomEvent = CustomEvent;
  win.location = { search };
  win.requests = [];
  win.fetch = async (url, init) => {
    win.requests.push({ url, init });
    return respond(url, init);
  };
  win.EventSource = ScriptedSource;
  ScriptedSource.all = [];
  return win;
}

// The page's channel over one bridge for the window, as the page keeps one.
function channelOf(win) {
  const bridge = createBridge(win);
  return pageChannel(() => bridge);
}

const reply = (status, body) => ({ status, json: async () => (typeof body === 'string' ? JSON.parse(body) : body) });
const turn = () => new Promise((resolve) => setTimeout(resolve, 0));
const rejection = (promise) => promise.then(
  (value) => assert.fail(`resolved with ${JSON.stringify(value)}`),
  (error) => error,
);

test('errorText gives the text to show for any failure', () => {
  const cases = [
    ['a text', 'ไม่พบงาน', 'ไม่พบงาน'],
    ['an empty text', '', 'เกิดข้อผิดพลาด'],
    ['a user error', { User: 'มีงานของบริษัทนี้เดือนนี้แล้ว' }, 'มีงานของบริษัทนี้เดือนนี้แล้ว'],
    ['an internal error', { Internal: 'disk I/O error' }, 'disk I/O error'],
    ['an empty User before Internal', { User: '', Internal: 'x' }, 'x'],
    ['User before Internal', { Internal: 'y', User: 'x' }, 'x'],
    ['a thrown Error', new Error('Failed to fetch'), 'Failed to fetch'],
    ['Internal before message', { message: 'm', Internal: 'i' }, 'i'],
    ['a member that is not a text', { User: 3, message: 'm' }, 'm'],
    ['an object without a text', { code: 5 }, 'เกิดข้อผิดพลาด'],
    ['null', null, 'เกิดข้อผิดพลาด'],
    ['undefined', undefined, 'เกิดข้อผิดพลาด'],
    ['a number', 3, 'เกิดข้อผิดพลาด'],
  ];
  for (const [what, error, expected] of cases) {
    assert.equal(errorText(error), expected, what);
  }
  assert.equal(errorText(null, 'อื่น'), 'อื่น', 'a fallback of the caller');
  assert.equal(errorText('', 'อื่น'), 'อื่น', 'a fallback of the caller for an empty text');
});

test('an envelope gives its value or rejects with its error unchanged', async () => {
  const userError = { User: 'ไม่พบเอกสาร' };
  assert.equal(unwrapEnvelope({ ok: true, value: 5 }), 5);
  assert.equal(unwrapEnvelope({ ok: true, value: null }), null);
  assert.equal(unwrapEnvelope({ ok: true }), null, 'a command without a value');
  assert.throws(() => unwrapEnvelope({ ok: false, error: userError }), (e) => e === userError);
  assert.throws(() => unwrapEnvelope({ ok: false, error: 'unknown command: x' }), (e) => e === 'unknown command: x');
  for (const malformed of [undefined, null, 'ok', { value: 1 }, { ok: 'true', value: 1 }]) {
    assert.throws(() => unwrapEnvelope(malformed), (e) => e === null, JSON.stringify(malformed));
  }
});

// Each command function: its arguments, the command name and the argument object it sends.
const commandCases = [
  ['ocrStatus', [], 'ocr_status', {}],
  ['listClients', [], 'list_clients', {}],
  ['upsertClient', ['บริษัท ก', '0105551234567', '00000'], 'upsert_client', { name: 'บริษัท ก', taxId: '0105551234567', branch: '00000' }],
  ['listJobs', [], 'list_jobs', {}],
  ['createJob', [4, '2025-03'], 'create_job', { clientId: 4, month: '2025-03' }],
  ['deleteJob', [9], 'delete_job', { jobId: 9 }],
  ['addFiles', [9, ['/a.pdf', '/ข.jpg']], 'add_files', { jobId: 9, paths: ['/a.pdf', '/ข.jpg'] }],
  ['cancelJob', [9], 'cancel_job', { jobId: 9 }],
  ['requeueFile', [12], 'requeue_file', { fileId: 12 }],
  ['listFiles', [9], 'list_files', { jobId: 9 }],
  ['listDocuments', [9], 'list_documents', { jobId: 9 }],
  ['getDocument', [31], 'get_document', { id: 31 }],
  ['fieldFlags', [], 'field_flags', {}],
  ['setEdit', [31, 'total', '1,070.00'], 'set_edit', { id: 31, field: 'total', value: '1,070.00' }],
  ['setEdit', [31, 'total', null], 'set_edit', { id: 31, field: 'total', value: null }],
  ['confirmFlag', [31, 'vat_mismatch'], 'confirm_flag', { id: 31, code: 'vat_mismatch' }],
  ['unconfirmFlag', [31, 'vat_mismatch'], 'unconfirm_flag', { id: 31, code: 'vat_mismatch' }],
  ['setReviewed', [31, false], 'set_reviewed', { id: 31, on: false }],
  ['pageImage', [31, 1600], 'page_image', { id: 31, maxWidth: 1600 }],
  ['fieldCrop', [31, 'invoice_no'], 'field_crop', { id: 31, field: 'invoice_no' }],
  ['exportJob', [9, '/tmp/รายงาน.xlsx'], 'export_job', { jobId: 9, path: '/tmp/รายงาน.xlsx' }],
  ['suggestedExportName', [9], 'suggested_export_name', { jobId: 9 }],
  ['openFolder', ['/tmp'], 'open_folder', { path: '/tmp' }],
  ['e2ePick', [], 'e2e_pick', {}],
  ['e2eSave', [], 'e2e_save', {}],
];

test('api sends each command by name with its camelCase arguments through the web view', async () => {
  const win = shellWindow((message) => ({ ok: true, value: message.name }));
  const { api } = channelOf(win);
  for (const [member, args, name, sent] of commandCases) {
    assert.equal(await api[member](...args), name, member);
    assert.deepEqual(win.posted.at(-1), { kind: 'cmd', name, args: sent }, member);
  }
  // The header shows the version the page was built with; the page never asks for it.
  assert.equal('appVersion' in api, false);
  assert.deepEqual(new Set(Object.keys(api)), new Set(commandCases.map(([member]) => member)));
});

test('over the web view a failure rejects with the error as the shell gave it', async () => {
  const userError = { User: 'ไม่พบงาน' };
  const answers = {
    delete_job: () => ({ ok: false, error: userError }),
    cancel_job: () => ({ ok: false, error: 'argument jobId of cancel_job is missing' }),
    list_jobs: () => {
      throw new Error('unknown command: list_jobs');
    },
    list_files: () => undefined,
  };
  const win = shellWindow((message) => answers[message.name]());
  const { api } = channelOf(win);
  assert.equal(await rejection(api.deleteJob(1)), userError);
  assert.equal(await rejection(api.cancelJob(1)), 'argument jobId of cancel_job is missing');
  assert.equal(await rejection(api.listJobs()), 'unknown command: list_jobs');
  assert.equal(errorText(await rejection(api.listFiles(1))), 'เกิดข้อผิดพลาด');
});

test('the dialogs are shell services with their options filled in', async () => {
  const win = shellWindow((message) => ({ ok: true, value: message.name === 'open_dialog' ? ['/a.pdf'] : null }));
  const page = channelOf(win);
  const filters = [{ name: 'เอกสาร (PDF / ภาพ)', extensions: ['pdf', 'jpg', 'jpeg', 'png'] }];
  assert.deepEqual(await page.openDialog({ multiple: true, filters }), ['/a.pdf']);
  assert.deepEqual(win.posted.at(-1), {
    kind: 'shell',
    name: 'open_dialog',
    args: { directory: false, multiple: true, filters, defaultPath: null },
  });
  await page.openDialog();
  assert.deepEqual(win.posted.at(-1).args, { directory: false, multiple: false, filters: [], defaultPath: null });
  const excel = [{ name: 'Excel', extensions: ['xlsx'] }];
  assert.equal(await page.saveDialog({ defaultPath: 'ภาษีซื้อ 2025-03.xlsx', filters: excel }), null);
  assert.deepEqual(win.posted.at(-1), {
    kind: 'shell',
    name: 'save_dialog',
    args: { defaultPath: 'ภาษีซื้อ 2025-03.xlsx', filters: excel },
  });
});

test('over the web view events of the window reach the subscriber of their name until it stops', async () => {
  const win = shellWindow(() => ({ ok: true, value: null }));
  const page = channelOf(win);
  const worker = [];
  const drags = [];
  const stopWorker = await page.listenWorker((payload) => worker.push(payload));
  const stopDrag = await page.onDrag((payload) => drags.push(payload));
  const send = (name, payload) => win.dispatchEvent(new CustomEvent('tolvane-event', { detail: { name, payload } }));
  send('worker', { type: 'file_started', job_id: 1, file_id: 2, pages: 3 });
  send('drag', { type: 'drop', paths: ['/ไฟล์ ทดสอบ.pdf'] });
  stopWorker();
  send('worker', { type: 'idle' });
  stopDrag();
  send('drag', { type: 'leave', paths: [] });
  assert.deepEqual(worker, [{ type: 'file_started', job_id: 1, file_id: 2, pages: 3 }]);
  assert.deepEqual(drags, [{ type: 'drop', paths: ['/ไฟล์ ทดสอบ.pdf'] }]);
});

test('over loopback a command is a JSON POST carrying the token of the page', async () => {
  const win = loopbackWindow('?token=a+b%2Fc&x=1', (url) =>
    reply(200, url.startsWith('/cmd/list_jobs') ? '{"ok":true,"value":[{"id":1}]}' : '{"ok":true,"value":null}'),
  );
  const page = channelOf(win);
  assert.deepEqual(await page.api.listJobs(), [{ id: 1 }]);
  await page.api.addFiles(3, ['/a b.pdf']);
  await page.saveDialog();
  assert.deepEqual(
    win.requests.map(({ url, init }) => [url, init.method, init.headers['Content-Type'], JSON.parse(init.body)]),
    [
      ['/cmd/list_jobs?token=a%20b%2Fc', 'POST', 'application/json', {}],
      ['/cmd/add_files?token=a%20b%2Fc', 'POST', 'application/json', { jobId: 3, paths: ['/a b.pdf'] }],
      ['/shell/save_dialog?token=a%20b%2Fc', 'POST', 'application/json', { defaultPath: null, filters: [] }],
    ],
  );
});

test('over loopback a refusal rejects with the error value or a text', async () => {
  const responses = {
    list_jobs: () => reply(200, { ok: false, error: { Internal: 'database is locked' } }),
    list_files: () => reply(200, { ok: false, error: 'unknown command: list_files' }),
    list_clients: () => reply(403, 'forbidden'),
    fail: () => {
      throw new TypeError('Failed to fetch');
    },
    field_flags: () => ({ status: 200, json: async () => JSON.parse('not json') }),
  };
  const win = loopbackWindow('', (url) => (responses[url.slice(5, url.indexOf('?'))] ?? responses.fail)());
  const { api } = channelOf(win);
  assert.deepEqual(await rejection(api.listJobs()), { Internal: 'database is locked' });
  assert.equal(await rejection(api.listFiles(1)), 'unknown command: list_files');
  assert.equal(await rejection(api.listClients()), 'HTTP 403');
  assert.equal(await rejection(api.ocrStatus()), 'Failed to fetch');
  assert.equal(errorText(await rejection(api.fieldFlags())), 'เกิดข้อผิดพลาด');
  assert.equal(win.requests[0].url, '/cmd/list_jobs?token=', 'a page without a token sends an empty one');
});

test('over loopback one event stream serves every subscription once it is open', async () => {
  const win = loopbackWindow('?token=t1', () => reply(200, { ok: true, value: null }));
  const page = channelOf(win);
  const worker = [];
  const drags = [];
  let completed = false;
  const pendingWorker = page.listenWorker((payload) => worker.push(payload)).then((stop) => {
    completed = true;
    return stop;
  });
  const pendingDrag = page.onDrag((payload) => drags.push(payload));
  await turn();
  assert.equal(ScriptedSource.all.length, 1, 'one stream for both subscriptions');
  const [source] = ScriptedSource.all;
  assert.equal(source.url, '/events?token=t1');
  assert.equal(completed, false, 'a subscription completes only when the stream is open');
  source.open();
  const stopWorker = await pendingWorker;
  await pendingDrag;
  source.send({ name: 'worker', payload: { type: 'page_done', job_id: 1, file_id: 2, done: 1, total: 4 } });
  source.send({ name: 'drag', payload: { type: 'enter', paths: [] } });
  source.send('not json');
  source.send({ payload: { type: 'idle' } });
  source.fail(); // a drop after the stream was open: the browser reconnects, the subscriptions stay
  source.send({ name: 'worker', payload: { type: 'idle' } });
  stopWorker();
  source.send({ name: 'worker', payload: { type: 'file_done', job_id: 1, file_id: 2 } });
  assert.deepEqual(worker, [
    { type: 'page_done', job_id: 1, file_id: 2, done: 1, total: 4 },
    { type: 'idle' },
  ]);
  assert.deepEqual(drags, [{ type: 'enter', paths: [] }]);
  assert.equal(source.closed, undefined);
  assert.equal(ScriptedSource.all.length, 1);
});

test('over loopback a stream that fails before it opens fails the subscription, and the next one tries again', async () => {
  const win = loopbackWindow('?token=t', () => reply(200, { ok: true, value: null }));
  const page = channelOf(win);
  const pending = page.listenWorker(() => {});
  await turn();
  ScriptedSource.all[0].fail();
  assert.equal(await rejection(pending), null);
  assert.equal(ScriptedSource.all[0].closed, true, 'the failed stream does not retry by itself');
  const retried = page.listenWorker(() => {});
  await turn();
  assert.equal(ScriptedSource.all.length, 2);
  ScriptedSource.all[1].open();
  assert.equal(typeof (await retried), 'function');
});

test('a subscription ended before it completes is stopped when it completes', async () => {
  const win = loopbackWindow('', () => reply(200, { ok: true, value: null }));
  const page = channelOf(win);
  const early = [];
  const kept = [];
  const endEarly = holdSubscription(page.listenWorker((payload) => early.push(payload)));
  const endKept = holdSubscription(page.listenWorker((payload) => kept.push(payload)));
  endEarly(); // the screen closed while the stream was still opening
  await turn();
  ScriptedSource.all[0].open();
  await turn();
  ScriptedSource.all[0].send({ name: 'worker', payload: { type: 'idle' } });
  assert.deepEqual(early, []);
  assert.deepEqual(kept, [{ type: 'idle' }]);
  endKept();
  endKept(); // ending twice does no harm
  ScriptedSource.all[0].send({ name: 'worker', payload: { type: 'idle' } });
  assert.deepEqual(kept, [{ type: 'idle' }]);
});

test('a failed subscription held by a screen is ignored', async () => {
  const end = holdSubscription(Promise.reject(null));
  await turn();
  end();
});

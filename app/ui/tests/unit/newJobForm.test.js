// The default month follows the local calendar; these cases are written for UTC+7.
process.env.TZ = 'Asia/Bangkok';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createSubmitter,
  formErrors,
  formReducer,
  freshForm,
  listedClients,
  noClientText,
  taxIdInvalid,
  taxIdNote,
} from '../../src/screens/newJobForm.js';

const validTaxId = '0105555000005';
const clients = [
  { id: 1, name: 'Alpha Trading', tax_id: '0105555000005', branch: '00000' },
  { id: 2, name: 'บริษัท เบต้า จำกัด', tax_id: '3100101234566', branch: '00001' },
];

const apply = (form, ...actions) => actions.reduce(formReducer, form);
const today = new Date(2025, 2, 15);

test('freshForm chooses the month before today by the local calendar', () => {
  const cases = [
    [new Date(2025, 0, 1, 0, 0), '2024-12'],
    [new Date('2024-12-31T17:30:00Z'), '2024-12'], // 00:30 on 1 January 2025 in Bangkok
    [new Date(2025, 2, 15), '2025-02'],
    [new Date(2025, 11, 31, 23, 59), '2025-11'],
  ];
  for (const [date, month] of cases) assert.equal(freshForm(date).month, month, date.toISOString());
  const form = freshForm(today);
  assert.equal(form.branch, '00000');
  assert.equal(form.clients, null);
  assert.deepEqual(form.errors, {});
});

test('the loaded clients decide the mode; a failed load leaves a new client and its text in the footer', () => {
  assert.equal(apply(freshForm(today), { type: 'clientsLoaded', clients }).mode, 'existing');
  assert.equal(apply(freshForm(today), { type: 'clientsLoaded', clients: [] }).mode, 'new');
  const failed = apply(freshForm(today), { type: 'clientsFailed', text: 'ฐานข้อมูลล็อกอยู่' });
  assert.equal(failed.mode, 'new');
  assert.deepEqual(failed.clients, []);
  assert.deepEqual(failed.errors, { form: 'ฐานข้อมูลล็อกอยู่' });
});

test('typing keeps only the digits an input may hold and clears only the errors the Part lets it clear', () => {
  const withErrors = { ...freshForm(today), errors: { name: 'n', taxId: 't', branch: 'b', month: 'm' } };
  const cases = [
    // [what, action, field, expected value, errors left]
    ['a pasted tax id with hyphens', { type: 'taxId', text: '0-1055-55000-00-5' }, 'taxId', validTaxId,
      ['name', 'branch', 'month']],
    ['a 14th digit', { type: 'taxId', text: validTaxId + '7' }, 'taxId', validTaxId, ['name', 'branch', 'month']],
    ['letters in the tax id', { type: 'taxId', text: 'abc12' }, 'taxId', '12', ['name', 'branch', 'month']],
    ['a long branch', { type: 'branch', text: '0000123' }, 'branch', '00001', ['name', 'taxId', 'branch', 'month']],
    ['a branch with a word', { type: 'branch', text: 'สาขา 2' }, 'branch', '2', ['name', 'taxId', 'branch', 'month']],
    ['the name', { type: 'name', text: ' Alpha ' }, 'name', ' Alpha ', ['name', 'taxId', 'branch', 'month']],
    ['the month', { type: 'month', value: '2024-11' }, 'month', '2024-11', ['name', 'taxId', 'branch']],
  ];
  for (const [what, action, field, value, left] of cases) {
    const form = formReducer(withErrors, action);
    assert.equal(form[field], value, what);
    assert.deepEqual(Object.keys(form.errors).sort(), [...left].sort(), what);
  }
  assert.deepEqual(formReducer(withErrors, { type: 'mode', mode: 'existing' }).errors, {}, 'a tab clears all');
});

test('formErrors checks the form as the backend would', () => {
  const newForm = (name, taxId, branch) => ({ ...freshForm(today), mode: 'new', name, taxId, branch });
  const cases = [
    ['existing without a client', { ...freshForm(today), mode: 'existing' }, null, { client: 'เลือกบริษัท' }],
    ['existing with a client', { ...freshForm(today), mode: 'existing' }, 2, {}],
    ['a full new client', newForm('Alpha', validTaxId, '00000'), null, {}],
    ['a blank name', newForm('  ', validTaxId, '00000'), null, { name: 'กรอกชื่อบริษัท' }],
    ['12 digits', newForm('Alpha', validTaxId.slice(0, 12), '00000'), null,
      { taxId: 'เลขไม่ถูกต้อง (ตรวจหลักสุดท้ายไม่ผ่าน)' }],
    ['a wrong check digit', newForm('Alpha', '0105555000004', '00000'), null,
      { taxId: 'เลขไม่ถูกต้อง (ตรวจหลักสุดท้ายไม่ผ่าน)' }],
    ['branch 123', newForm('Alpha', validTaxId, '123'), null, { branch: 'รหัสสาขาต้องเป็นตัวเลข 5 หลัก' }],
    ['an empty branch', newForm('Alpha', validTaxId, ''), null, { branch: 'รหัสสาขาต้องเป็นตัวเลข 5 หลัก' }],
    ['everything missing', newForm('', '', ''), null, {
      name: 'กรอกชื่อบริษัท',
      taxId: 'เลขไม่ถูกต้อง (ตรวจหลักสุดท้ายไม่ผ่าน)',
      branch: 'รหัสสาขาต้องเป็นตัวเลข 5 หลัก',
    }],
  ];
  for (const [what, form, clientId, expected] of cases) assert.deepEqual(formErrors(form, clientId), expected, what);
});

test('a backend failure lands under the field its text names, and clears every other error', () => {
  const cases = [
    ['กรอกชื่อบริษัท', 'name'],
    ['เลขประจำตัวผู้เสียภาษีไม่ถูกต้อง (13 หลัก ตรวจหลักสุดท้ายไม่ผ่าน)', 'taxId'],
    ['รหัสสาขาต้องเป็นตัวเลข 5 หลัก', 'branch'],
    ['มีงานของบริษัทนี้เดือนนี้แล้ว', 'month'],
    ['เดือนต้องอยู่ในรูป ปปปป-ดด', 'month'],
    ['database is locked', 'form'],
  ];
  const busy = { ...freshForm(today), busy: true, errors: { client: 'x' } };
  for (const [text, place] of cases) {
    const form = formReducer(busy, { type: 'failed', text });
    assert.deepEqual(form.errors, { [place]: text }, text);
    assert.equal(form.busy, false, text);
  }
});

test('opening again starts the form over', () => {
  const filled = apply(
    freshForm(today),
    { type: 'clientsLoaded', clients },
    { type: 'mode', mode: 'new' },
    { type: 'name', text: 'Alpha' },
    { type: 'taxId', text: '123' },
    { type: 'branch', text: '1' },
    { type: 'search', text: 'al' },
    { type: 'select', id: 1 },
    { type: 'month', value: '2024-01' },
    { type: 'checked', errors: { branch: 'b' } },
  );
  assert.deepEqual(formReducer(filled, { type: 'open', today: new Date(2025, 0, 1) }), freshForm(new Date(2025, 0, 1)));
});

// A backend that answers as told and records what it was asked.
function scriptedApi({ upsert = () => 41, create = () => 7 } = {}) {
  const calls = [];
  return {
    calls,
    upsertClient: async (...args) => {
      calls.push(['upsertClient', ...args]);
      return upsert();
    },
    createJob: async (...args) => {
      calls.push(['createJob', ...args]);
      return create();
    },
  };
}

function harness(form, api) {
  const state = { form, created: [] };
  const submit = createSubmitter({
    api,
    getForm: () => state.form,
    dispatch: (action) => {
      state.form = formReducer(state.form, action);
    },
    onCreated: (jobId) => state.created.push(jobId),
  });
  return { state, submit };
}

const existingForm = () => apply(freshForm(today), { type: 'clientsLoaded', clients });
const newClientForm = () =>
  apply(
    freshForm(today),
    { type: 'clientsLoaded', clients: [] },
    { type: 'name', text: '  Gamma Co  ' },
    { type: 'taxId', text: validTaxId },
    { type: 'branch', text: '00002' },
  );

test('a double click sends one create_job for the clicked client', async () => {
  const api = scriptedApi();
  const { state, submit } = harness(existingForm(), api);
  // The two clicks select; the double click submits with its client, as do Enter presses that follow at once.
  state.form = formReducer(state.form, { type: 'select', id: 2 });
  const first = submit(2);
  assert.equal(state.form.busy, true);
  const second = submit(2);
  const third = submit();
  await Promise.all([first, second, third]);
  assert.deepEqual(api.calls, [['createJob', 2, '2025-02']]);
  assert.deepEqual(state.created, [7]);
  assert.equal(state.form.busy, false);
});

test('a new client is saved with its trimmed name first, and the job is made for the id it gets', async () => {
  const api = scriptedApi();
  const { state, submit } = harness(newClientForm(), api);
  await submit();
  assert.deepEqual(api.calls, [
    ['upsertClient', 'Gamma Co', validTaxId, '00002'],
    ['createJob', 41, '2025-02'],
  ]);
  assert.deepEqual(state.created, [7]);
});

test('a form with errors sends nothing', async () => {
  const cases = [
    ['existing, nobody selected', existingForm()],
    ['new, branch 123', formReducer(newClientForm(), { type: 'branch', text: '123' })],
    ['new, 12 digits', formReducer(newClientForm(), { type: 'taxId', text: validTaxId.slice(0, 12) })],
  ];
  for (const [what, form] of cases) {
    const api = scriptedApi();
    const { state, submit } = harness(form, api);
    await submit();
    assert.deepEqual(api.calls, [], what);
    assert.equal(state.form.busy, false, what);
    assert.notDeepEqual(state.form.errors, {}, what);
  }
});

test('a refused request keeps everything typed, places its text and lets the user try again', async () => {
  let refuse = { User: 'มีงานของบริษัทนี้เดือนนี้แล้ว' };
  const api = scriptedApi({
    create: () => {
      if (refuse) throw refuse;
      return 9;
    },
  });
  const { state, submit } = harness(newClientForm(), api);
  await submit();
  assert.deepEqual(state.form.errors, { month: 'มีงานของบริษัทนี้เดือนนี้แล้ว' });
  assert.equal(state.form.busy, false);
  assert.equal(state.form.name, '  Gamma Co  ');
  assert.equal(state.form.taxId, validTaxId);
  assert.deepEqual(state.created, []);

  refuse = null;
  await submit();
  assert.deepEqual(state.created, [9]);
  assert.deepEqual(state.form.errors, {});
});

test('a failing upsert_client stops before create_job; a text without a field goes to the footer', async () => {
  const cases = [
    [{ User: 'เลขประจำตัวผู้เสียภาษีไม่ถูกต้อง (13 หลัก ตรวจหลักสุดท้ายไม่ผ่าน)' }, 'taxId'],
    [{ Internal: 'disk I/O error' }, 'form'],
    ['', 'form'], // the shell refused without a text: the general failure text
  ];
  for (const [error, place] of cases) {
    const api = scriptedApi({
      upsert: () => {
        throw error;
      },
    });
    const { state, submit } = harness(newClientForm(), api);
    await submit();
    assert.deepEqual(api.calls.map(([name]) => name), ['upsertClient'], place);
    assert.deepEqual(Object.keys(state.form.errors), [place]);
    assert.equal(state.form.busy, false);
  }
});

test('the client list keeps what the search finds, in the backend order', () => {
  const cases = [
    ['', [1, 2]],
    ['ALPHA', [1]],
    ['เบต้า', [2]],
    ['3100-1012', [2]],
    ['0 1 0 5', [1]],
    ['zzz', []],
  ];
  for (const [query, ids] of cases) {
    assert.deepEqual(listedClients(clients, query).map((c) => c.id), ids, query);
  }
  assert.deepEqual(listedClients(null, ''), []);
  assert.equal(noClientText(clients), 'ไม่พบบริษัท');
  assert.equal(noClientText([]), 'ยังไม่มีบริษัท — เพิ่มบริษัทใหม่');
});

test('under the tax id: the error, the check of 13 digits, or the count so far', () => {
  const cases = [
    // [tax id, error, note, marked invalid]
    ['', undefined, { kind: 'count', text: '0 / 13' }, false],
    ['1234567', undefined, { kind: 'count', text: '7 / 13' }, false],
    ['010555500000', undefined, { kind: 'count', text: '12 / 13' }, false],
    [validTaxId, undefined, { kind: 'ok', text: 'เลขถูกต้อง' }, false],
    ['0105555000004', undefined, { kind: 'error', text: 'เลขไม่ถูกต้อง (ตรวจหลักสุดท้ายไม่ผ่าน)' }, true],
    ['010555500000', 'เลขไม่ถูกต้อง (ตรวจหลักสุดท้ายไม่ผ่าน)',
      { kind: 'error', text: 'เลขไม่ถูกต้อง (ตรวจหลักสุดท้ายไม่ผ่าน)' }, true],
    [validTaxId, 'backend text', { kind: 'error', text: 'backend text' }, true],
  ];
  for (const [taxId, error, note, invalid] of cases) {
    assert.deepEqual(taxIdNote(taxId, error), note, taxId);
    assert.equal(taxIdInvalid(taxId, error), invalid, taxId);
  }
});

import { test, mock } from 'node:test';
import { createThrottle } from '../../src/lib/throttle.js';
import assert from 'node:assert/strict';
import {
  activeFlag,
  cachePut,
  commitAll,
  cropKey,
  fieldOfFlag,
  fieldSeverities,
  firstFlaggedField,
  keepListed,
  reloadsFor,
  reviewList,
  rowWithDetail,
  stepInList,
} from '../../src/screens/review/reviewLogic.js';

const docs = (...pairs) => pairs.map(([id, status]) => ({ id, status }));

test('reviewList keeps the working order and adds newcomers under the filter at the end', () => {
  const cases = [
    // [what, previous ids, documents, filter, ids]
    ['the first list is the filter, in the documents order', [], docs([3, 'red'], [1, 'red'], [2, 'ready']), 'red', [3, 1]],
    ['all takes every document', [], docs([3, 'red'], [2, 'ready'], [5, 'unsupported']), 'all', [3, 2, 5]],
    ['unsupported falls under not exported', [], docs([4, 'not_exported'], [5, 'unsupported'], [6, 'error']), 'not_exported', [4, 5]],
    ['a previous id stays when out of the filter now', [3, 1], docs([1, 'red'], [3, 'ready']), 'red', [3, 1]],
    ['a new document in the filter joins the end', [3, 1], docs([7, 'red'], [1, 'red'], [3, 'ready'], [8, 'review']), 'red', [3, 1, 7]],
    ['a deleted document drops out', [3, 1, 7], docs([3, 'red'], [7, 'red']), 'red', [3, 7]],
    ['an empty job', [3], [], 'all', []],
  ];
  for (const [what, previous, documents, filter, ids] of cases) {
    assert.deepEqual(reviewList(previous, documents, filter), ids, what);
  }
});

test('keepListed puts a current document that is not listed at the head', () => {
  assert.deepEqual(keepListed([3, 1], 1), [3, 1]);
  assert.deepEqual(keepListed([3, 1], 9), [9, 3, 1]);
  assert.deepEqual(keepListed([], 9), [9]);
});

test('stepInList moves within the list and stops at both ends', () => {
  const ids = [5, 2, 9];
  const cases = [
    // [what, list, current, step, result]
    ['next from the first', ids, 5, 1, 2],
    ['previous from the last', ids, 9, -1, 2],
    ['next from the last', ids, 9, 1, null],
    ['previous from the first', ids, 5, -1, null],
    ['a current id not listed gives the first', ids, 42, 1, 5],
    ['also backwards', ids, 42, -1, 5],
    ['an empty list gives none', [], 42, 1, null],
    ['a list of one', [7], 7, 1, null],
  ];
  for (const [what, list, current, step, result] of cases) assert.equal(stepInList(list, current, step), result, what);
});

// Which fields each flag code concerns, as the backend's field_flags answers it.
const table = {
  seller_tax_id: ['seller_tax_id_invalid', 'seller_is_client'],
  invoice_no: ['invoice_no_missing', 'duplicate_in_job'],
  date: ['date_missing', 'date_out_of_month'],
  base: ['vat_mismatch'],
  vat: ['vat_mismatch'],
  total: ['total_mismatch', 'vat_mismatch'],
  buyer_tax_id: ['buyer_tax_id_mismatch'],
};
const flag = (code, severity, confirmed = false) => ({ code, severity, message: code, confirmed });

test('active flags are open red ones and every yellow one', () => {
  assert.equal(activeFlag(flag('a', 'red')), true);
  assert.equal(activeFlag(flag('a', 'red', true)), false);
  assert.equal(activeFlag(flag('a', 'yellow')), true);
  assert.equal(activeFlag(flag('a', 'info')), false);
});

test('field severities, the first flagged field and the field of a flag', () => {
  const cases = [
    // [what, flags, severities, first field]
    ['no flags', [], {}, 'invoice_no'],
    ['a yellow flag', [flag('date_out_of_month', 'yellow')], { date: 'yellow' }, 'date'],
    [
      'red beats yellow, whatever comes first',
      [flag('total_mismatch', 'yellow'), flag('vat_mismatch', 'red')],
      { base: 'red', vat: 'red', total: 'red' },
      'base',
    ],
    [
      'yellow after red leaves it red',
      [flag('vat_mismatch', 'red'), flag('total_mismatch', 'yellow')],
      { base: 'red', vat: 'red', total: 'red' },
      'base',
    ],
    ['a confirmed red flag is inactive', [flag('duplicate_in_job', 'red', true)], {}, 'invoice_no'],
    ['an info flag marks nothing', [flag('seller_is_client', 'info')], {}, 'invoice_no'],
    ['a flag of no field marks nothing', [flag('kind_unknown', 'red')], {}, 'invoice_no'],
    [
      'the first field goes by field order, not flag order',
      [flag('date_missing', 'red'), flag('seller_tax_id_invalid', 'yellow')],
      { date: 'red', seller_tax_id: 'yellow' },
      'seller_tax_id',
    ],
    ['the buyer tax id', [flag('buyer_tax_id_mismatch', 'red')], { buyer_tax_id: 'red' }, 'buyer_tax_id'],
  ];
  for (const [what, flags, severities, first] of cases) {
    assert.deepEqual(fieldSeverities(flags, table), severities, what);
    assert.equal(firstFlaggedField(flags, table), first, what);
  }
  assert.equal(fieldOfFlag('vat_mismatch', table), 'base');
  assert.equal(fieldOfFlag('duplicate_in_job', table), 'invoice_no');
  assert.equal(fieldOfFlag('kind_unknown', table), null);
  assert.equal(fieldOfFlag('vat_mismatch', {}), null);
});

test('cachePut keeps the six newest images; a re-put is newest and reading changes nothing', () => {
  const cache = new Map();
  for (let id = 1; id <= 7; id++) cachePut(cache, id, `img${id}`);
  assert.deepEqual([...cache.keys()], [2, 3, 4, 5, 6, 7]);
  cachePut(cache, 3, 'img3b');
  assert.deepEqual([...cache.keys()], [2, 4, 5, 6, 7, 3]);
  assert.equal(cache.get(3), 'img3b');
  assert.equal(cache.get(2), 'img2');
  cachePut(cache, 8, 'img8');
  // 2 was read just now but is still the oldest.
  assert.deepEqual([...cache.keys()], [4, 5, 6, 7, 3, 8]);
});

test('cropKey changes with the field place', () => {
  const quad = [
    [1, 2],
    [3, 2],
    [3, 4],
    [1, 4],
  ];
  assert.equal(cropKey(7, 'total', quad), '7:total:[[1,2],[3,2],[3,4],[1,4]]');
  assert.equal(cropKey(7, 'total', null), '7:total:null');
  assert.notEqual(cropKey(7, 'total', quad), cropKey(7, 'total', [[1, 2], [3, 2], [3, 5], [1, 5]]));
});

test('a row takes the status and shown values of an answered detail', () => {
  const row = { id: 4, file_name: 'a.pdf', page_no: 2, kind_label: 'ใบกำกับภาษี', seller_name: 'เก่า', invoice_no: 'A1',
    seller_branch: '00000', total_display: '1.00', status: 'red', exportable: false, reviewed: false };
  const detail = {
    id: 4,
    status: 'ready',
    exportable: true,
    reviewed: true,
    fields: {
      seller_name: { value: 'ใหม่' },
      invoice_no: { value: null },
      seller_branch: { value: '00001' },
      total: { value: '1,070.00' },
    },
  };
  assert.deepEqual(rowWithDetail(row, detail), {
    ...row,
    seller_name: 'ใหม่',
    invoice_no: null,
    seller_branch: '00001',
    total_display: '1,070.00',
    status: 'ready',
    exportable: true,
    reviewed: true,
  });
});

test('commitAll stops at the first failing commit', async () => {
  const calls = [];
  const commit = (name, ok) => async () => {
    calls.push(name);
    return ok;
  };
  assert.equal(await commitAll([commit('a', true), commit('b', false), commit('c', true)]), false);
  assert.deepEqual(calls, ['a', 'b']);
  assert.equal(await commitAll([commit('d', true)]), true);
  assert.equal(await commitAll([]), true);
});

test('worker events that reload the lists', () => {
  const cases = [
    [{ type: 'file_started', job_id: 1, file_id: 2, pages: 3 }, false],
    [{ type: 'page_done', job_id: 1, file_id: 2, done: 1, total: 3 }, true],
    [{ type: 'file_done', job_id: 1, file_id: 2 }, true],
    [{ type: 'file_error', job_id: 1, file_id: 2, message: 'x' }, true],
    [{ type: 'file_cancelled', job_id: 1, file_id: 2 }, true],
    [{ type: 'page_done', job_id: 9, file_id: 2, done: 1, total: 3 }, false],
    [{ type: 'idle', job_id: 9, file_id: 0 }, true],
  ];
  for (const [event, reloads] of cases) assert.equal(reloadsFor(event, 1), reloads, `${event.type} of job ${event.job_id}`);
});

test('the throttle runs once, 300 ms after the first request of a burst', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  try {
    let runs = 0;
    const throttle = createThrottle(() => (runs += 1));
    throttle.request();
    mock.timers.tick(200);
    throttle.request();
    mock.timers.tick(99);
    assert.equal(runs, 0);
    mock.timers.tick(1);
    assert.equal(runs, 1);
    throttle.request();
    throttle.cancel();
    mock.timers.tick(1000);
    assert.equal(runs, 1);
  } finally {
    mock.timers.reset();
  }
});

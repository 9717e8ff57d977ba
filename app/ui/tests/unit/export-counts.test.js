import { test } from 'node:test';
import assert from 'node:assert/strict';
import { exportCounts } from '../../src/screens/export/exportCounts.js';

const doc = (status, exportable, seller_branch = '00000') => ({ status, exportable, seller_branch });
const none = { rows: 0, red: 0, incomplete: 0, notExported: 0, errors: 0, noBranch: 0 };

test('what an export will hold and what it leaves out', () => {
  const cases = [
    // [what, documents, counts]
    ['no documents', [], none],
    ['ready rows', [doc('ready', true), doc('ready', true, '00001')], { ...none, rows: 2 }],
    ['an open yellow flag is still a row', [doc('review', true)], { ...none, rows: 1 }],
    ['review and not exportable is incomplete', [doc('review', false)], { ...none, incomplete: 1 }],
    ['red is never a row', [doc('red', false)], { ...none, red: 1 }],
    ['abbreviated and unsupported are not exported', [doc('not_exported', false), doc('unsupported', false)],
      { ...none, notExported: 2 }],
    ['errors', [doc('error', false), doc('error', false)], { ...none, errors: 2 }],
    ['a missing branch, null or empty, on exportable rows',
      [doc('ready', true, null), doc('review', true, ''), doc('ready', true, '00000')],
      { ...none, rows: 3, noBranch: 2 }],
    ['a missing branch on a document that is not exported does not count',
      [doc('red', false, null), doc('review', false, ''), doc('not_exported', false, null)],
      { ...none, red: 1, incomplete: 1, notExported: 1 }],
    ['a mixed job',
      [doc('ready', true), doc('review', true, null), doc('review', false), doc('red', false),
        doc('unsupported', false), doc('error', false)],
      { rows: 2, red: 1, incomplete: 1, notExported: 1, errors: 1, noBranch: 1 }],
  ];
  for (const [what, documents, counts] of cases) {
    assert.deepEqual(exportCounts(documents), counts, what);
  }
});

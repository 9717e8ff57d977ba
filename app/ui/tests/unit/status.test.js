import { test } from 'node:test';
import assert from 'node:assert/strict';
import { filterKeys, statusGroup, inFilter, statusCounts } from '../../src/lib/status.js';
import { baseName } from '../../src/lib/files.js';

const statuses = ['red', 'review', 'ready', 'not_exported', 'unsupported', 'error'];

test('every status falls into one filter group besides all; unsupported counts as not exported', () => {
  const groupOf = { unsupported: 'not_exported' };
  for (const status of statuses) {
    const group = groupOf[status] ?? status;
    assert.equal(statusGroup(status), group);
    const keys = filterKeys.filter((key) => inFilter(status, key));
    assert.deepEqual(keys, ['all', group], status);
  }
});

test('statusCounts counts every document under all and under its group', () => {
  const docs = ['red', 'red', 'review', 'unsupported', 'not_exported', 'error', 'ready'].map((status, i) => ({
    id: i + 1,
    status,
  }));
  assert.deepEqual(statusCounts(docs), { all: 7, red: 2, review: 1, ready: 1, not_exported: 2, error: 1 });
  assert.deepEqual(statusCounts([]), { all: 0, red: 0, review: 0, ready: 0, not_exported: 0, error: 0 });
});

test('baseName cuts at the last slash or backslash', () => {
  const cases = [
    ['/home/ann/scans/ใบกำกับ 1.pdf', 'ใบกำกับ 1.pdf'],
    ['C:\\Users\\ann\\scan.png', 'scan.png'],
    ['C:\\Users/ann\\mixed/scan.jpg', 'scan.jpg'],
    ['scan.pdf', 'scan.pdf'],
    ['/home/ann/', ''],
    ['', ''],
  ];
  for (const [path, expected] of cases) assert.equal(baseName(path), expected, path);
});

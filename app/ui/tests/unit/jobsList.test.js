import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isNewJobKey, jobName, visibleJobs } from '../../src/screens/jobsList.js';
import { stepIndex } from '../../src/lib/listNav.js';

const jobs = [
  { id: 3, client_name: 'Siam Paper Co', client_tax_id: '0105561234567', month: '2025-03' },
  { id: 1, client_name: 'บริษัท ทดสอบ จำกัด', client_tax_id: '0994000165510', month: '2025-02' },
  { id: 2, client_name: 'Siam Paper Co', client_tax_id: '0105561234567', month: '2025-01' },
];

test('the search keeps matching jobs in the backend order', () => {
  const cases = [
    ['', [3, 1, 2]],
    ['   ', [3, 1, 2]],
    ['01-05', [3, 2]],
    ['0105 5612', [3, 2]],
    ['PAPER', [3, 2]],
    ['ทดสอบ', [1]],
    ['2025-03', []], // the month is not searched
    ['nothing', []],
  ];
  for (const [query, ids] of cases) assert.deepEqual(visibleJobs(jobs, query).map((j) => j.id), ids, query);
});

test('a job is named by its client and short month', () => {
  assert.equal(jobName(jobs[0]), 'Siam Paper Co มี.ค. 2568');
  assert.equal(jobName({ client_name: 'X', month: 'bad' }), 'X bad');
});

test('Ctrl+N is the N key with Ctrl alone, on any layout', () => {
  const cases = [
    ['Ctrl+N', { key: 'n', code: 'KeyN', ctrlKey: true }, true],
    ['Ctrl+Shift+N', { key: 'N', code: 'KeyN', ctrlKey: true, shiftKey: true }, true],
    ['Ctrl+N on the Thai layout', { key: 'ื', code: 'KeyN', ctrlKey: true }, true],
    ['N without Ctrl', { key: 'n', code: 'KeyN' }, false],
    ['ื typed on the Thai layout', { key: 'ื', code: 'KeyN' }, false],
    ['Ctrl+M', { key: 'm', code: 'KeyM', ctrlKey: true }, false],
    ['Ctrl+Alt+N', { key: 'n', code: 'KeyN', ctrlKey: true, altKey: true }, false],
    ['Meta+N', { key: 'n', code: 'KeyN', metaKey: true }, false],
  ];
  for (const [what, event, expected] of cases) assert.equal(isNewJobKey(event), expected, what);
});

test('stepIndex moves one entry and stops at the ends', () => {
  const cases = [
    [0, 3, 'ArrowDown', 1],
    [1, 3, 'ArrowUp', 0],
    [2, 3, 'ArrowDown', null],
    [0, 3, 'ArrowUp', null],
    [0, 0, 'ArrowDown', null],
    [-1, 3, 'ArrowDown', 0],
    [1, 3, 'Enter', null],
    [1, 3, 'ArrowLeft', null],
  ];
  for (const [index, count, key, expected] of cases) {
    assert.equal(stepIndex(index, count, key), expected, `${index}/${count} ${key}`);
  }
});

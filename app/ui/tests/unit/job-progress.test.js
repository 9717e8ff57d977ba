import { test } from 'node:test';
import assert from 'node:assert/strict';
import { barWidth, fileProgress } from '../../src/screens/job/progress.js';
import { texts } from '../../src/texts.js';

const file = (id, status, name = `f${id}.pdf`) => ({ id, file_name: name, status, error: null });

// What the progress section shows for the lists.
function shown(files, progress) {
  const p = fileProgress(files, progress);
  return {
    done: texts.job.progressDone(p.finished, p.total),
    errors: p.errors,
    page: p.current ? texts.job.progressPage(p.current.name, p.current.done, p.current.total) : texts.job.progressWaiting,
    fraction: Math.round(p.fraction * 1e9) / 1e9,
    bar: Math.round(barWidth(p.fraction) * 1e9) / 1e9,
    running: p.running,
  };
}

test('the progress line, the current page and the bar', () => {
  const mixed = [
    file(1, 'queued'),
    file(2, 'done'),
    file(3, 'processing', 'ใบกำกับ มีนา.pdf'),
    file(4, 'error'),
    file(5, 'queued'),
    file(6, 'cancelled'),
  ];
  const cases = [
    // [what, files, progress, expected]
    ['queued 2, processing 1 at 3 of 4, done 1, error 1, cancelled 1', mixed, new Map([[3, { done: 3, total: 4 }]]),
      { done: 'อ่านแล้ว 2 / 5 ไฟล์', errors: 1, page: 'ใบกำกับ มีนา.pdf หน้า 4 / 4', fraction: 0.55, bar: 55,
        running: true }],
    ['a processing file with no page total adds nothing and shows its name alone',
      [file(1, 'done'), file(2, 'processing', 'x.pdf')], new Map([[2, { done: 0, total: 0 }]]),
      { done: 'อ่านแล้ว 1 / 2 ไฟล์', errors: 0, page: 'x.pdf', fraction: 0.5, bar: 50, running: true }],
    ['a processing file without a progress entry', [file(1, 'processing', 'y.pdf')], new Map(),
      { done: 'อ่านแล้ว 0 / 1 ไฟล์', errors: 0, page: 'y.pdf', fraction: 0, bar: 2, running: true }],
    ['the first page of three is being read', [file(1, 'processing', 'z.pdf')], new Map([[1, { done: 0, total: 3 }]]),
      { done: 'อ่านแล้ว 0 / 1 ไฟล์', errors: 0, page: 'z.pdf หน้า 1 / 3', fraction: 0, bar: 2, running: true }],
    ['more pages done than the total count as the whole file',
      [file(1, 'processing', 'w.pdf'), file(2, 'queued')], new Map([[1, { done: 5, total: 4 }]]),
      { done: 'อ่านแล้ว 0 / 2 ไฟล์', errors: 0, page: 'w.pdf หน้า 4 / 4', fraction: 0.5, bar: 50, running: true }],
    ['only queued files wait for the reader on a 2 % bar', [file(1, 'queued'), file(2, 'queued')], new Map(),
      { done: 'อ่านแล้ว 0 / 2 ไฟล์', errors: 0, page: 'รอโปรแกรมอ่านเอกสาร', fraction: 0, bar: 2, running: true }],
    ['the first processing file in list order is the current one',
      [file(1, 'processing', 'first.pdf'), file(2, 'processing', 'second.pdf')],
      new Map([[1, { done: 1, total: 2 }], [2, { done: 1, total: 1 }]]),
      { done: 'อ่านแล้ว 0 / 2 ไฟล์', errors: 0, page: 'first.pdf หน้า 2 / 2', fraction: 0.75, bar: 75,
        running: true }],
    ['all read: not running', [file(1, 'done'), file(2, 'error'), file(3, 'cancelled')], new Map(),
      { done: 'อ่านแล้ว 2 / 2 ไฟล์', errors: 1, page: 'รอโปรแกรมอ่านเอกสาร', fraction: 1, bar: 100,
        running: false }],
    ['only cancelled files count nowhere', [file(1, 'cancelled')], new Map(),
      { done: 'อ่านแล้ว 0 / 0 ไฟล์', errors: 0, page: 'รอโปรแกรมอ่านเอกสาร', fraction: 0, bar: 2, running: false }],
    ['no files', [], new Map(),
      { done: 'อ่านแล้ว 0 / 0 ไฟล์', errors: 0, page: 'รอโปรแกรมอ่านเอกสาร', fraction: 0, bar: 2, running: false }],
  ];
  for (const [what, files, progress, expected] of cases) {
    assert.deepEqual(shown(files, progress), expected, what);
  }
});

test('the queued count of a job waiting for the reader', () => {
  const p = fileProgress([file(1, 'queued'), file(2, 'queued'), file(3, 'done')], new Map());
  assert.equal(texts.job.queuedNoOcr(p.queued), '2 ไฟล์รออยู่ในคิว — จะถูกอ่านเมื่อโปรแกรมอ่านเอกสารพร้อม');
});

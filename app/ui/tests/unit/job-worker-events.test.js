import { test } from 'node:test';
import assert from 'node:assert/strict';
import { applyWorkerEvent } from '../../src/screens/job/workerEvents.js';

const jobId = 7;
const files = Object.freeze([
  Object.freeze({ id: 1, file_name: 'a.pdf', status: 'queued', error: null }),
  Object.freeze({ id: 2, file_name: 'b.pdf', status: 'error', error: 'เก่า' }),
  Object.freeze({ id: 3, file_name: 'c.pdf', status: 'processing', error: null }),
]);
const progress = new Map([[3, { done: 1, total: 4 }]]);

const statuses = (list) => list.map((file) => `${file.id}:${file.status}:${file.error}`);

test('events of this job change the files and page progress as they say', () => {
  const cases = [
    // [what, event, file statuses after, progress after, reload]
    ['a start shows the file as processing with no page total yet',
      { type: 'file_started', file_id: 1, job_id: jobId, pages: null },
      ['1:processing:null', '2:error:เก่า', '3:processing:null'], [[3, 1, 4], [1, 0, 0]], false],
    ['a start keeps the error text of a file read again',
      { type: 'file_started', file_id: 2, job_id: jobId, pages: null },
      ['1:queued:null', '2:processing:เก่า', '3:processing:null'], [[3, 1, 4], [2, 0, 0]], false],
    ['a start with a page count takes it as the total',
      { type: 'file_started', file_id: 1, job_id: jobId, pages: 6 },
      ['1:processing:null', '2:error:เก่า', '3:processing:null'],
      [[3, 1, 4], [1, 0, 6]], false],
    ['a finished page sets the progress and reloads',
      { type: 'page_done', file_id: 3, job_id: jobId, page_no: 2, done: 2, total: 4 },
      ['1:queued:null', '2:error:เก่า', '3:processing:null'], [[3, 2, 4]], true],
    ['a finished file is done and its progress goes',
      { type: 'file_done', file_id: 3, job_id: jobId },
      ['1:queued:null', '2:error:เก่า', '3:done:null'], [], true],
    ['a failed file takes the message as its error',
      { type: 'file_error', file_id: 3, job_id: jobId, message: 'อ่านไฟล์ไม่ได้' },
      ['1:queued:null', '2:error:เก่า', '3:error:อ่านไฟล์ไม่ได้'], [], true],
    ['a cancelled file',
      { type: 'file_cancelled', file_id: 3, job_id: jobId },
      ['1:queued:null', '2:error:เก่า', '3:cancelled:null'], [], true],
    ['an unknown file is not added; the reload brings it',
      { type: 'file_done', file_id: 99, job_id: jobId },
      ['1:queued:null', '2:error:เก่า', '3:processing:null'], [[3, 1, 4]], true],
    ['an unknown file that starts is not added either',
      { type: 'file_started', file_id: 99, job_id: jobId, pages: null },
      ['1:queued:null', '2:error:เก่า', '3:processing:null'], [[3, 1, 4], [99, 0, 0]], false],
  ];
  for (const [what, event, expectedFiles, expectedProgress, reload] of cases) {
    const next = applyWorkerEvent(files, progress, event, jobId);
    assert.deepEqual(statuses(next.files), expectedFiles, what);
    assert.deepEqual([...next.progress].map(([id, p]) => [id, p.done, p.total]), expectedProgress, what);
    assert.equal(next.reload, reload, what);
  }
  // The lists on screen are replaced, never changed in place.
  assert.deepEqual(statuses(files), ['1:queued:null', '2:error:เก่า', '3:processing:null']);
  assert.deepEqual([...progress], [[3, { done: 1, total: 4 }]]);
});

test('idle reloads whatever job; other events of another job, and unknown events, do nothing', () => {
  const idle = applyWorkerEvent(files, progress, { type: 'idle' }, jobId);
  assert.equal(idle.reload, true);
  assert.equal(idle.files, files);
  assert.equal(idle.progress, progress);

  const ignored = [
    { type: 'file_started', file_id: 1, job_id: 8, pages: null },
    { type: 'page_done', file_id: 1, job_id: 8, page_no: 1, done: 1, total: 2 },
    { type: 'file_done', file_id: 1, job_id: 8 },
    { type: 'file_error', file_id: 1, job_id: 8, message: 'x' },
    { type: 'file_cancelled', file_id: 1, job_id: 8 },
    { type: 'file_moved', file_id: 1, job_id: jobId },
    null,
  ];
  for (const event of ignored) {
    assert.equal(applyWorkerEvent(files, progress, event, jobId), null, JSON.stringify(event));
  }
});

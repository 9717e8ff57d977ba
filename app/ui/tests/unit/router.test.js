import { test } from 'node:test';
import assert from 'node:assert/strict';
import { initialRoute, routeReducer } from '../../src/router.js';

const jobs = { name: 'jobs' };
const job = { name: 'job', jobId: 7, filter: 'red' };
const review = { name: 'review', jobId: 7, docId: 31, filter: 'red' };

test('the first route is the jobs list', () => {
  assert.deepEqual(initialRoute, jobs);
});

test('routeReducer moves between the three screens', () => {
  const cases = [
    ['jobs from a review', review, { type: 'jobs' }, jobs],
    ['a job with its filter', jobs, { type: 'job', jobId: 3, filter: 'ready' }, { name: 'job', jobId: 3, filter: 'ready' }],
    ['a job without a filter', review, { type: 'job', jobId: 3 }, { name: 'job', jobId: 3, filter: undefined }],
    ['review keeps its filter', job, { type: 'review', jobId: 7, docId: 5, filter: 'error' }, { name: 'review', jobId: 7, docId: 5, filter: 'error' }],
    ['review without a filter shows all', job, { type: 'review', jobId: 7, docId: 5 }, { name: 'review', jobId: 7, docId: 5, filter: 'all' }],
    ['back from review keeps the job and the filter', review, { type: 'back' }, { name: 'job', jobId: 7, filter: 'red' }],
    ['back from a job goes to the jobs list', job, { type: 'back' }, jobs],
    ['back from the jobs list stays there', jobs, { type: 'back' }, jobs],
    ['an unknown action changes nothing', job, { type: 'nowhere' }, job],
  ];
  for (const [what, from, action, expected] of cases) {
    assert.deepEqual(routeReducer(from, action), expected, what);
  }
});

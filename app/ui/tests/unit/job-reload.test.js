import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createReloader } from '../../src/screens/job/reloader.js';
import { applyWorkerEvent } from '../../src/screens/job/workerEvents.js';

// A promise the test settles by hand.
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// A reloader whose loads the test answers one by one, recording what reaches the screen.
function scripted() {
  const loads = [];
  const screen = { applied: [], failed: [] };
  const reloader = createReloader({
    load: () => {
      const answer = deferred();
      loads.push(answer);
      return answer.promise;
    },
    apply: (docs, files) => screen.applied.push([docs, files]),
    fail: (error) => screen.failed.push(error),
  });
  return { reloader, loads, screen };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('an older answer never replaces a newer one, and an older failure shows nothing', async () => {
  const cases = [
    // [what, settle order: [reload index, 'ok' | 'fail'], expected applied, expected failures]
    ['answers in order', [[0, 'ok'], [1, 'ok']], ['docs0', 'docs1'], []],
    ['the older answer comes last and is dropped', [[1, 'ok'], [0, 'ok']], ['docs1'], []],
    ['the older failure comes last and is dropped', [[1, 'ok'], [0, 'fail']], ['docs1'], []],
    ['a failure before any newer answer shows', [[0, 'fail'], [1, 'ok']], ['docs1'], ['err0']],
    ['the newest failure shows, the lists stay', [[0, 'ok'], [1, 'fail']], ['docs0'], ['err1']],
    ['a newer failure does not stop an older answer in flight', [[1, 'fail'], [0, 'ok']], ['docs0'], ['err1']],
  ];
  for (const [what, order, applied, failed] of cases) {
    const { reloader, loads, screen } = scripted();
    const done = [reloader.reload(), reloader.reload()];
    for (const [index, outcome] of order) {
      if (outcome === 'ok') loads[index].resolve([`docs${index}`, [`files${index}`]]);
      else loads[index].reject(`err${index}`);
      await settle();
    }
    await Promise.all(done); // a reload never rejects
    assert.deepEqual(screen.applied.map(([docs]) => docs), applied, what);
    assert.deepEqual(screen.failed, failed, what);
  }
});

test('answers that come after the screen closed are dropped', async () => {
  const { reloader, loads, screen } = scripted();
  const first = reloader.reload();
  const second = reloader.reload();
  reloader.close();
  loads[0].resolve(['docs', []]);
  loads[1].reject('gone');
  await Promise.all([first, second]);
  assert.deepEqual(screen, { applied: [], failed: [] });
});

test('a burst of page events loads both lists once, 300 ms after the first', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const jobId = 4;
  const calls = [];
  const reloader = createReloader({
    load: () => {
      calls.push(['list_documents', 'list_files']);
      return new Promise(() => {});
    },
    apply: () => {},
    fail: () => {},
  });
  let files = [{ id: 1, file_name: 'a.pdf', status: 'processing', error: null }];
  let progress = new Map();
  const receive = (event) => {
    const next = applyWorkerEvent(files, progress, event, jobId);
    if (!next) return;
    ({ files, progress } = next);
    if (next.reload) reloader.schedule();
  };
  const page = (done) => ({ type: 'page_done', file_id: 1, job_id: jobId, page_no: done, done, total: 3 });

  receive({ type: 'file_started', file_id: 1, job_id: jobId, pages: null });
  t.mock.timers.tick(1000);
  assert.equal(calls.length, 0, 'a start loads nothing');

  receive(page(1));
  t.mock.timers.tick(40);
  receive(page(2));
  t.mock.timers.tick(60);
  receive(page(3));
  t.mock.timers.tick(199);
  assert.equal(calls.length, 0, 'nothing before 300 ms');
  t.mock.timers.tick(1);
  assert.equal(calls.length, 1, 'one pair at 300 ms');
  t.mock.timers.tick(1000);
  assert.equal(calls.length, 1, 'the burst asked for no more');

  receive({ type: 'file_done', file_id: 9, job_id: jobId + 1 });
  t.mock.timers.tick(1000);
  assert.equal(calls.length, 1, 'another job\'s file ending loads nothing');

  receive({ type: 'idle' });
  t.mock.timers.tick(299);
  assert.equal(calls.length, 1);
  t.mock.timers.tick(1);
  assert.equal(calls.length, 2, 'an event after the quiet spell starts the next timer');
});

test('closing the screen drops the pending reload', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  let loads = 0;
  const reloader = createReloader({ load: () => (loads += 1, new Promise(() => {})), apply() {}, fail() {} });
  reloader.schedule();
  reloader.close();
  reloader.schedule();
  t.mock.timers.tick(1000);
  assert.equal(loads, 0);
});

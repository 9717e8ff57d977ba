import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createToastStore, toastLifetimeMs } from '../../src/lib/toasts.js';

function watchedStore() {
  const changes = [];
  const store = createToastStore((list) => changes.push(list));
  const shown = () => store.list().map((toast) => `${toast.kind}:${toast.text}`);
  return { store, changes, shown };
}

test('a fourth toast drops the oldest at once; ids count up from 1', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { store, shown } = watchedStore();
  assert.deepEqual(
    [store.show('error', 'a'), store.show('info', 'b'), store.show('warning', 'c')],
    [1, 2, 3],
  );
  assert.equal(store.show('success', 'd'), 4);
  assert.deepEqual(shown(), ['info:b', 'warning:c', 'success:d']);
  assert.deepEqual(store.list().map((toast) => toast.id), [2, 3, 4]);
  store.dispose();
});

test('an error stays until closed, the other kinds go after 5 s', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { store, shown } = watchedStore();
  store.show('error', 'e');
  store.show('success', 's');
  t.mock.timers.tick(toastLifetimeMs - 1);
  assert.deepEqual(shown(), ['error:e', 'success:s']);
  t.mock.timers.tick(1);
  assert.deepEqual(shown(), ['error:e']);
  store.show('warning', 'w');
  store.show('info', 'i');
  t.mock.timers.tick(60_000);
  assert.deepEqual(shown(), ['error:e']);
  store.dispose();
});

test('closing removes that toast only, and its expiry later does nothing', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { store, changes, shown } = watchedStore();
  const first = store.show('info', 'one');
  t.mock.timers.tick(1000);
  store.show('info', 'two');
  store.close(first);
  assert.deepEqual(shown(), ['info:two']);
  const before = changes.length;
  store.close(first);
  assert.equal(changes.length, before, 'closing a toast that is gone changes nothing');
  t.mock.timers.tick(toastLifetimeMs - 1000);
  assert.deepEqual(shown(), ['info:two']);
  t.mock.timers.tick(1000);
  assert.deepEqual(shown(), []);
  store.dispose();
});

test('the expiry of a dropped toast does not remove a later one', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { store, changes, shown } = watchedStore();
  store.show('success', 'old');
  t.mock.timers.tick(1000);
  store.show('error', 'x');
  store.show('error', 'y');
  store.show('error', 'z'); // drops "old"
  const before = changes.length;
  t.mock.timers.tick(toastLifetimeMs);
  assert.deepEqual(shown(), ['error:x', 'error:y', 'error:z']);
  assert.equal(changes.length, before);
  store.dispose();
});

test('dispose stops every pending expiry', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { store, changes } = watchedStore();
  store.show('success', 's');
  store.show('info', 'i');
  const before = changes.length;
  store.dispose();
  t.mock.timers.tick(toastLifetimeMs * 2);
  assert.equal(changes.length, before);
});

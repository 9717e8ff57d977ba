import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createFieldCommit } from '../../src/screens/review/fieldCommit.js';

// A backend stand-in that answers each sent text with the next scripted answer (null accepts, a text refuses)
// and records what was sent; `hold` keeps answers back until `release`.
function backend(answers = []) {
  const sent = [];
  let held = null;
  return {
    sent,
    hold() {
      let release;
      held = new Promise((resolve) => (release = resolve));
      return release;
    },
    onCommit: async (text) => {
      sent.push(text);
      if (held) await held;
      const answer = answers.shift();
      if (answer instanceof Error) throw answer;
      return answer ?? null;
    },
  };
}

function editor(shown) {
  const errors = [];
  const commit = createFieldCommit(shown, (text) => errors.push(text));
  return { commit, errors };
}

test('the same text is sent once; the shown value itself is never sent', async () => {
  const be = backend();
  const { commit } = editor('INV-1');
  assert.equal(await commit.commit('INV-1', { onCommit: be.onCommit }), true);
  assert.equal(await commit.commit('INV-2', { onCommit: be.onCommit }), true);
  assert.equal(await commit.commit('INV-2', { onCommit: be.onCommit }), true);
  assert.deepEqual(be.sent, ['INV-2']);
});

test('a refused text shows its error and goes out again on the next try', async () => {
  const be = backend(['วันที่ไม่ถูกต้อง', null]);
  const { commit, errors } = editor('05/03/2567');
  assert.equal(await commit.commit('31/02/2567', { onCommit: be.onCommit }), false);
  assert.equal(commit.error, 'วันที่ไม่ถูกต้อง');
  assert.equal(await commit.commit('31/02/2567', { onCommit: be.onCommit }), true);
  assert.deepEqual(be.sent, ['31/02/2567', '31/02/2567']);
  assert.equal(commit.error, null);
  assert.deepEqual(errors, ['วันที่ไม่ถูกต้อง', null]);
});

test('after a refusal the shown value stands without sending once the error is cleared', async () => {
  const be = backend(['ผิด']);
  const { commit } = editor('100.00');
  await commit.commit('abc', { onCommit: be.onCommit });
  // Escape puts the shown value back and clears the error: leaving the field then succeeds quietly.
  commit.clearError();
  assert.equal(await commit.commit('100.00', { onCommit: be.onCommit }), true);
  assert.deepEqual(be.sent, ['abc']);
});

test('a failure thrown by the call counts as a refusal with its text', async () => {
  const be = backend([new Error('หมดเวลา')]);
  const { commit } = editor('');
  assert.equal(await commit.commit('x', { onCommit: be.onCommit }), false);
  assert.equal(commit.error, 'หมดเวลา');
});

test('a read-only editor succeeds without sending', async () => {
  const be = backend(['never']);
  const { commit } = editor('0105551234567');
  assert.equal(await commit.commit('9999999999999', { readOnly: true, onCommit: be.onCommit }), true);
  assert.deepEqual(be.sent, []);
});

test('while a commit runs a second one fails without sending', async () => {
  const be = backend([null]);
  const release = be.hold();
  const { commit } = editor('1,000.00');
  const first = commit.commit('2000', { onCommit: be.onCommit });
  assert.equal(await commit.commit('3000', { onCommit: be.onCommit }), false);
  assert.equal(await commit.commit('2000', { onCommit: be.onCommit }), false);
  release();
  assert.equal(await first, true);
  assert.deepEqual(be.sent, ['2000']);
});

test('a new value from the backend becomes the last committed text and clears the error', async () => {
  const be = backend(['ผิด']);
  const { commit } = editor('1,000.00');
  await commit.commit('1,00x', { onCommit: be.onCommit });
  assert.equal(commit.error, 'ผิด');
  commit.showValue('2,000.00');
  assert.equal(commit.error, null);
  assert.equal(await commit.commit('2,000.00', { onCommit: be.onCommit }), true);
  assert.deepEqual(be.sent, ['1,00x']);
  // A refusal now sends the same text again next time, measured against the new value.
  const again = backend(['ผิด', null]);
  await commit.commit('x', { onCommit: again.onCommit });
  await commit.commit('x', { onCommit: again.onCommit });
  assert.deepEqual(again.sent, ['x', 'x']);
});

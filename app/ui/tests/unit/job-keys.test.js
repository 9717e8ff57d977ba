import { test } from 'node:test';
import assert from 'node:assert/strict';
import { jobShortcut } from '../../src/screens/job/keys.js';

const page = { tagName: 'BODY', isContentEditable: false };
const input = { tagName: 'INPUT', isContentEditable: false };

test('the job screen\'s shortcuts, on the US and the Thai layout', () => {
  const cases = [
    // [what, event, action]
    ['Ctrl+O chooses files', { key: 'o', code: 'KeyO', ctrlKey: true }, { type: 'pick', folder: false }],
    ['Ctrl+O, Thai layout', { key: 'น', code: 'KeyO', ctrlKey: true }, { type: 'pick', folder: false }],
    ['Ctrl+Shift+O chooses a folder', { key: 'O', code: 'KeyO', ctrlKey: true, shiftKey: true },
      { type: 'pick', folder: true }],
    ['Ctrl+Shift+O, Thai layout', { key: 'ฯ', code: 'KeyO', ctrlKey: true, shiftKey: true },
      { type: 'pick', folder: true }],
    ['Ctrl+Alt+O is not Ctrl+O', { key: 'o', code: 'KeyO', ctrlKey: true, altKey: true }, null],
    ['O alone', { key: 'o', code: 'KeyO' }, null],
    ['Ctrl+E opens the export', { key: 'e', code: 'KeyE', ctrlKey: true }, { type: 'export' }],
    ['Ctrl+E, Thai layout', { key: 'ำ', code: 'KeyE', ctrlKey: true }, { type: 'export' }],
    ['Alt+1 shows all', { key: '1', code: 'Digit1', altKey: true }, { type: 'filter', key: 'all' }],
    ['Alt+1, Thai layout', { key: 'ๅ', code: 'Digit1', altKey: true }, { type: 'filter', key: 'all' }],
    ['Alt+2 shows red', { key: '2', code: 'Digit2', altKey: true }, { type: 'filter', key: 'red' }],
    ['Alt+2, Thai layout gives a slash', { key: '/', code: 'Digit2', altKey: true }, { type: 'filter', key: 'red' }],
    ['Alt+3 shows review', { key: '3', code: 'Digit3', altKey: true }, { type: 'filter', key: 'review' }],
    ['Alt+4 shows ready', { key: '4', code: 'Digit4', altKey: true }, { type: 'filter', key: 'ready' }],
    ['Alt+4, Thai layout', { key: 'ภ', code: 'Digit4', altKey: true }, { type: 'filter', key: 'ready' }],
    ['Alt+5 shows not exported', { key: '5', code: 'Digit5', altKey: true }, { type: 'filter', key: 'not_exported' }],
    ['Alt+6 shows errors', { key: '6', code: 'Digit6', altKey: true }, { type: 'filter', key: 'error' }],
    ['Alt+7 is nothing', { key: '7', code: 'Digit7', altKey: true }, null],
    ['Alt+0 is nothing', { key: '0', code: 'Digit0', altKey: true }, null],
    ['a digit without Alt', { key: '2', code: 'Digit2' }, null],
    ['Escape in the page goes back', { key: 'Escape', code: 'Escape', target: page }, { type: 'back' }],
    ['Escape in a text field stays', { key: 'Escape', code: 'Escape', target: input }, null],
    ['Enter is the rows\' own', { key: 'Enter', code: 'Enter', target: page }, null],
  ];
  for (const [what, event, action] of cases) {
    assert.deepEqual(jobShortcut(event), action, what);
  }
});

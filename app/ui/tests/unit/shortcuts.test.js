import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isTyping, keyIs } from '../../src/shortcuts.js';

test('keyIs takes the Latin key in any case, else the physical key', () => {
  const cases = [
    // [what, event, name, expected]
    ['Ctrl+N, US layout', { key: 'n', code: 'KeyN', ctrlKey: true }, 'n', true],
    ['Ctrl+N with Caps Lock', { key: 'N', code: 'KeyN', ctrlKey: true }, 'n', true],
    ['Ctrl+N, Thai layout', { key: 'ื', code: 'KeyN', ctrlKey: true }, 'n', true],
    ['Ctrl+Shift+O, US layout', { key: 'O', code: 'KeyO', ctrlKey: true, shiftKey: true }, 'o', true],
    ['Ctrl+Shift+O, Thai layout', { key: 'ฯ', code: 'KeyO', ctrlKey: true, shiftKey: true }, 'o', true],
    ['Ctrl+O, Thai layout', { key: 'น', code: 'KeyO', ctrlKey: true }, 'o', true],
    ['Ctrl+E, Thai layout', { key: 'ำ', code: 'KeyE', ctrlKey: true }, 'e', true],
    ['Alt+1, Thai layout', { key: 'ๅ', code: 'Digit1', altKey: true }, '1', true],
    ['Alt+2, Thai layout gives a slash', { key: '/', code: 'Digit2', altKey: true }, '2', true],
    ['Alt+2, US layout', { key: '2', code: 'Digit2', altKey: true }, '2', true],
    ['a digit on the number pad', { key: '3', code: 'Numpad3', altKey: true }, '3', true],
    ['Ctrl+0, Thai layout', { key: 'จ', code: 'Digit0', ctrlKey: true }, '0', true],
    ['Ctrl+=, Thai layout', { key: 'ช', code: 'Equal', ctrlKey: true }, '=', true],
    ['Ctrl++ through Shift on the = key', { key: '+', code: 'Equal', ctrlKey: true, shiftKey: true }, '+', true],
    ['Ctrl++ on the number pad', { key: '+', code: 'NumpadAdd', ctrlKey: true }, '+', true],
    ['Ctrl+-, Thai layout', { key: 'ข', code: 'Minus', ctrlKey: true }, '-', true],
    ['Ctrl+-, US layout', { key: '-', code: 'Minus', ctrlKey: true }, '-', true],
    ['Escape', { key: 'Escape', code: 'Escape' }, 'Escape', true],
    ['Enter on the number pad', { key: 'Enter', code: 'NumpadEnter' }, 'Enter', true],
    ['another letter', { key: 'm', code: 'KeyM' }, 'n', false],
    ['another Thai letter', { key: 'ท', code: 'KeyM' }, 'n', false],
    ['a letter moved by the layout keeps its own shortcut', { key: 'b', code: 'KeyN', ctrlKey: true }, 'n', false],
    ['a digit moved by the layout keeps its own shortcut', { key: '7', code: 'Digit1', altKey: true }, '1', false],
    ['the minus key is not the = key', { key: '-', code: 'Minus', ctrlKey: true }, '=', false],
    ['Escape is not a letter', { key: 'Escape', code: 'Escape' }, 'e', false],
    ['a dead key on the letter N', { key: 'Dead', code: 'KeyN', ctrlKey: true }, 'n', true],
    ['no key at all', { code: 'KeyN' }, 'n', true],
  ];
  for (const [what, event, name, expected] of cases) {
    assert.equal(keyIs(event, name), expected, what);
  }
});

test('isTyping is true in text fields, selects and editable elements', () => {
  const cases = [
    ['an input', { tagName: 'INPUT' }, true],
    ['a text area', { tagName: 'TEXTAREA' }, true],
    ['a select', { tagName: 'SELECT' }, true],
    ['an editable element', { tagName: 'DIV', isContentEditable: true }, true],
    ['a button', { tagName: 'BUTTON', isContentEditable: false }, false],
    ['a table row', { tagName: 'TR', isContentEditable: false }, false],
    ['the page body', { tagName: 'BODY', isContentEditable: false }, false],
    ['the window', {}, false],
  ];
  for (const [what, target, expected] of cases) {
    assert.equal(isTyping({ target }), expected, what);
  }
  assert.equal(isTyping({ target: null }), false, 'no target');
});

// Keyboard shortcuts of the screens.
import { useLayoutEffect, useRef } from 'preact/hooks';

// The physical key of the keys that shortcuts use, for layouts whose `key` is not the Latin sign.
const SIGN_CODES = { '=': 'Equal', '+': 'Equal', '-': 'Minus' };

function codeOf(name) {
  if (/^[a-z]$/i.test(name)) return 'Key' + name.toUpperCase();
  if (/^[0-9]$/.test(name)) return 'Digit' + name;
  return SIGN_CODES[name] ?? null;
}

// Whether the key event is the key `name` (a letter, a digit, "=", "+", "-" or a named key such as "Escape").
// `key` is compared in any letter case. Under the Thai layout `key` carries a Thai letter or another sign
// (Ctrl+N gives "ื", Alt+1 gives "ๅ", Alt+2 gives "/"), so when `key` is not a Latin letter or a digit, the
// physical key `code` decides. A `key` that is a Latin letter or a digit always decides by itself, so that a
// layout which moves the letters (Dvorak, AZERTY) keeps each shortcut on its letter.
export function keyIs(event, name) {
  const key = typeof event.key === 'string' ? event.key : '';
  if (key.toLowerCase() === name.toLowerCase()) return true;
  if (/^[a-z0-9]$/i.test(key)) return false;
  const code = codeOf(name);
  return code !== null && event.code === code;
}

// Whether the event comes from a place where the user types text.
export function isTyping(event) {
  const target = event.target;
  if (!target) return false;
  const tag = typeof target.tagName === 'string' ? target.tagName.toUpperCase() : '';
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable === true;
}

// Whether a modal dialog stands over the page. An Escape that is about to close a dialog finds it still open
// at key-down time, so that key is the dialog's alone.
export function dialogOpen(doc) {
  return doc.querySelector('dialog[open]') !== null;
}

// While the calling screen is shown and `enabled`, calls the latest `handler` with every key-down event of the
// window, except while a modal dialog is open. The listener is in place in the same commit that shows the screen:
// an effect would add it only after the next frame, and a key pressed in between would be lost.
export function useShortcuts(handler, enabled = true) {
  const latest = useRef(handler);
  latest.current = handler;
  useLayoutEffect(() => {
    if (!enabled) return undefined;
    const onKeyDown = (event) => {
      if (!dialogOpen(document)) latest.current(event);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [enabled]);
}

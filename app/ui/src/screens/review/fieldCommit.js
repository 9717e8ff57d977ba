// When a field editor sends its text to the backend. The editor keeps the last text it committed, so that
// leaving a field twice sends nothing new, and whether a commit is running, so that a second one fails instead
// of racing the first.
import { errorText } from '../../api.js';

// `shown`: the field's value as the backend shows it (a text). `onError` is told every change of the error text
// (a text, or null when none shows).
export function createFieldCommit(shown, onError) {
  let lastCommitted = shown;
  let shownValue = shown;
  let running = false;
  let error = null;

  function setError(text) {
    if (text === error) return;
    error = text;
    onError(text);
  }

  return {
    get error() {
      return error;
    },
    // The backend shows a new value: it is what was last committed, and no error stands.
    showValue(value) {
      shownValue = value;
      lastCommitted = value;
      setError(null);
    },
    // The user typed, or put the shown value back.
    clearError() {
      setError(null);
    },
    // Resolves to whether the text now stands: `onCommit` (text) resolves to an error text or null.
    async commit(text, { readOnly, onCommit }) {
      if (readOnly) return true;
      if (running) return false;
      if (text === lastCommitted) return error === null;
      running = true;
      lastCommitted = text;
      let refusal;
      try {
        refusal = (await onCommit(text)) ?? null;
      } catch (failure) {
        refusal = errorText(failure);
      } finally {
        running = false;
      }
      setError(refusal);
      // A refused text goes out again on the next try.
      if (refusal !== null) lastCommitted = shownValue;
      return refusal === null;
    },
  };
}

// Reloading the job screen's lists. Answers come back in any order: an answer older than one already applied is
// dropped, and so is its failure. Bursts of events reload once, `delayMs` after the first of them.

// `load()` asks for both lists at once and resolves to [documents, files]; `apply(documents, files)` takes a
// fresh answer; `fail(error)` a failure that is not older than the lists on screen.
import { createThrottle } from '../../lib/throttle.js';

export function createReloader({ load, apply, fail, delayMs = 300 }) {
  let started = 0;
  let applied = 0;
  let closed = false;
  const throttle = createThrottle(() => reload(), delayMs);

  // Never rejects: a failure goes to `fail`.
  async function reload() {
    started += 1;
    const number = started;
    let answer;
    try {
      answer = await load();
    } catch (error) {
      if (!closed && number >= applied) fail(error);
      return;
    }
    if (closed || number < applied) return;
    applied = number;
    apply(...answer);
  }

  // While a reload is pending, further requests add nothing.
  function schedule() {
    if (!closed) throttle.request();
  }

  // The screen has closed: the pending reload is dropped, and so are answers still on their way.
  function close() {
    closed = true;
    throttle.cancel();
  }

  return { reload, schedule, close };
}

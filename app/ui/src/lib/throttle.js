// Runs `run` once, `delayMs` after the first of a burst of requests; requests while one is pending add nothing.
export function createThrottle(run, delayMs = 300) {
  let timer = null;
  return {
    request() {
      if (timer !== null) return;
      timer = setTimeout(() => {
        timer = null;
        run();
      }, delayMs);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}

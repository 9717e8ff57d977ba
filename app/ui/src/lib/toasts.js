// The list of toasts shown at the bottom right: the newest last, at most three, each but an error
// expiring on its own. The store owns the expiry timers; its owner calls dispose() when it goes away.

export const toastKinds = ['error', 'warning', 'success', 'info'];
export const maxToasts = 3;
export const toastLifetimeMs = 5000;

// onChange receives the new list (a fresh array) after every change.
export function createToastStore(onChange) {
  let toasts = [];
  let nextId = 1;
  const timers = new Map();

  function stopTimer(id) {
    const timer = timers.get(id);
    if (timer !== undefined) {
      clearTimeout(timer);
      timers.delete(id);
    }
  }

  // Removes the toast with this id and no other; a toast no longer listed leaves the list as it is.
  function close(id) {
    stopTimer(id);
    if (!toasts.some((toast) => toast.id === id)) return;
    toasts = toasts.filter((toast) => toast.id !== id);
    onChange(toasts);
  }

  function show(kind, text) {
    const toast = { id: nextId++, kind, text };
    const all = [...toasts, toast];
    for (const dropped of all.slice(0, -maxToasts)) stopTimer(dropped.id);
    toasts = all.slice(-maxToasts);
    if (kind !== 'error') timers.set(toast.id, setTimeout(() => close(toast.id), toastLifetimeMs));
    onChange(toasts);
    return toast.id;
  }

  function dispose() {
    for (const timer of timers.values()) clearTimeout(timer);
    timers.clear();
  }

  return { show, close, dispose, list: () => toasts };
}

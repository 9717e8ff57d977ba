// Moving through a list with the arrow keys.

// The index that ArrowDown or ArrowUp leads to from `index` in a list of `count` entries, or null when the key
// is another one or the move would leave the list (the ends do not wrap).
export function stepIndex(index, count, key) {
  const step = key === 'ArrowDown' ? 1 : key === 'ArrowUp' ? -1 : 0;
  if (step === 0) return null;
  const next = index + step;
  return next >= 0 && next < count ? next : null;
}

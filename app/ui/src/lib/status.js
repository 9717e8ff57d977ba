// Document statuses and the filter groups they fall into.

// In the order of the filter shortcuts Alt+1 to Alt+6.
export const filterKeys = ['all', 'red', 'review', 'ready', 'not_exported', 'error'];

// An unsupported document is listed with those that are not exported.
export function statusGroup(status) {
  return status === 'unsupported' ? 'not_exported' : status;
}

export function inFilter(status, key) {
  return key === 'all' || key === statusGroup(status);
}

// The number of documents under each filter key.
export function statusCounts(documents) {
  const counts = Object.fromEntries(filterKeys.map((key) => [key, 0]));
  for (const doc of documents) {
    counts.all += 1;
    const group = statusGroup(doc.status);
    if (group !== 'all' && Object.hasOwn(counts, group)) counts[group] += 1;
  }
  return counts;
}

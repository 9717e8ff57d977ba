// What an export of the job's current documents will hold, and what it leaves out.

const missing = (text) => text == null || text === '';

export function exportCounts(documents) {
  const counts = { rows: 0, red: 0, incomplete: 0, notExported: 0, errors: 0, noBranch: 0 };
  for (const doc of documents) {
    const exportable = doc.exportable === true;
    if (exportable) counts.rows += 1;
    if (exportable && missing(doc.seller_branch)) counts.noBranch += 1;
    switch (doc.status) {
      case 'red':
        counts.red += 1;
        break;
      case 'review':
        if (!exportable) counts.incomplete += 1;
        break;
      case 'not_exported':
      case 'unsupported':
        counts.notExported += 1;
        break;
      case 'error':
        counts.errors += 1;
        break;
      default:
        break;
    }
  }
  return counts;
}

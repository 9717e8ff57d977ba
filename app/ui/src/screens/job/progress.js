// The reading progress of a job's files, as the progress section shows it.

// `progress` maps a file id to { done, total } pages. Cancelled files count nowhere; a processing file adds the
// share of its pages read so far, once its page total is known.
export function fileProgress(files, progress) {
  let finished = 0;
  let errors = 0;
  let queued = 0;
  let processing = 0;
  let partial = 0;
  let current = null;
  for (const file of files) {
    switch (file.status) {
      case 'error':
        errors += 1;
        finished += 1;
        break;
      case 'done':
        finished += 1;
        break;
      case 'queued':
        queued += 1;
        break;
      case 'processing': {
        processing += 1;
        const pages = progress.get(file.id);
        if (pages && pages.total > 0) partial += Math.min(pages.done / pages.total, 1);
        current ??= { name: file.file_name, done: pages?.done ?? 0, total: pages?.total ?? 0 };
        break;
      }
      default:
        break;
    }
  }
  const total = finished + queued + processing;
  return {
    finished,
    errors,
    queued,
    processing,
    total,
    current,
    fraction: total === 0 ? 0 : (finished + partial) / total,
    running: queued + processing > 0,
  };
}

// The width of the bar's fill in per cent: never thinner than 2 %, so that a waiting bar is still seen.
export function barWidth(fraction) {
  return Math.max(fraction * 100, 2);
}

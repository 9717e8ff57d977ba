// How one event of the OCR workers changes the job screen's files and page progress.

const fileEndings = { file_done: 'done', file_error: 'error', file_cancelled: 'cancelled' };

function withStatus(files, fileId, status, error) {
  return files.map((file) =>
    file.id === fileId ? { ...file, status, error: error === undefined ? file.error : error } : file,
  );
}

// `progress` maps a file id to { done, total } pages. Gives { files, progress, reload } with new lists, or null
// when the event means nothing to this job. A file that is not in the list is not added: the reload brings it.
export function applyWorkerEvent(files, progress, event, jobId) {
  if (event?.type === 'idle') return { files, progress, reload: true };
  if (event?.job_id !== jobId) return null;
  const fileId = event.file_id;
  switch (event.type) {
    case 'file_started':
      return {
        files: withStatus(files, fileId, 'processing'),
        progress: new Map(progress).set(fileId, { done: 0, total: event.pages ?? 0 }),
        reload: false,
      };
    case 'page_done':
      return {
        files,
        progress: new Map(progress).set(fileId, { done: event.done, total: event.total }),
        reload: true,
      };
    case 'file_done':
    case 'file_error':
    case 'file_cancelled': {
      const rest = new Map(progress);
      rest.delete(fileId);
      const error = event.type === 'file_error' ? (event.message ?? null) : undefined;
      return { files: withStatus(files, fileId, fileEndings[event.type], error), progress: rest, reload: true };
    }
    default:
      return null;
  }
}

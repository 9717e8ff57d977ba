// The backend's commands as functions, the text of a failure, and the subscriptions to the program's events.
import { createBridge } from './bridge.js';
import { texts } from './texts.js';

// The text the UI shows for a failure: a text as it is, or the first non-empty text among an object's
// `User`, `Internal` and `message`; anything else (and an empty text) gives the fallback.
export function errorText(error, fallback = texts.common.failed) {
  if (typeof error === 'string') return error === '' ? fallback : error;
  if (error !== null && typeof error === 'object') {
    for (const key of ['User', 'Internal', 'message']) {
      const text = error[key];
      if (typeof text === 'string' && text !== '') return text;
    }
  }
  return fallback;
}

// For a screen that closes whenever it likes: takes the pending subscription and gives the function that ends
// it, now if the subscription has completed, or as soon as it completes. A failed subscription is ignored.
export function holdSubscription(pending) {
  let stop = null;
  let ended = false;
  pending.then(
    (stopFn) => {
      if (ended) stopFn();
      else stop = stopFn;
    },
    () => {},
  );
  return () => {
    if (ended) return;
    ended = true;
    if (stop) stop();
  };
}

// Everything the page asks of the program, over the bridge that `getBridge` gives at the first call.
export function pageChannel(getBridge) {
  const call = (name, args) => getBridge().command(name, args);
  const shell = (name, args) => getBridge().shell(name, args);

  // Arguments travel as one object with camelCase keys; every `id` is a document id.
  const api = {
    ocrStatus: () => call('ocr_status', {}),
    listClients: () => call('list_clients', {}),
    upsertClient: (name, taxId, branch) => call('upsert_client', { name, taxId, branch }),
    listJobs: () => call('list_jobs', {}),
    createJob: (clientId, month) => call('create_job', { clientId, month }),
    deleteJob: (jobId) => call('delete_job', { jobId }),
    addFiles: (jobId, paths) => call('add_files', { jobId, paths }),
    cancelJob: (jobId) => call('cancel_job', { jobId }),
    requeueFile: (fileId) => call('requeue_file', { fileId }),
    listFiles: (jobId) => call('list_files', { jobId }),
    listDocuments: (jobId) => call('list_documents', { jobId }),
    getDocument: (id) => call('get_document', { id }),
    fieldFlags: () => call('field_flags', {}),
    // `value` null drops the edit.
    setEdit: (id, field, value) => call('set_edit', { id, field, value }),
    confirmFlag: (id, code) => call('confirm_flag', { id, code }),
    unconfirmFlag: (id, code) => call('unconfirm_flag', { id, code }),
    setReviewed: (id, on) => call('set_reviewed', { id, on }),
    pageImage: (id, maxWidth) => call('page_image', { id, maxWidth }),
    fieldCrop: (id, field) => call('field_crop', { id, field }),
    exportJob: (jobId, path) => call('export_job', { jobId, path }),
    suggestedExportName: (jobId) => call('suggested_export_name', { jobId }),
    openFolder: (path) => call('open_folder', { path }),
    e2ePick: () => call('e2e_pick', {}),
    e2eSave: () => call('e2e_save', {}),
  };

  return {
    api,
    // Resolves to the function that ends the subscription; calls `callback` with each WorkerEvent.
    listenWorker: (callback) => getBridge().subscribe('worker', callback),
    // Drag and drop over the window: `callback` gets {type: enter|over|leave|drop, paths}.
    onDrag: (callback) => getBridge().subscribe('drag', callback),
    // The native open dialog: null when cancelled, else one path or a list of paths.
    openDialog: ({ directory = false, multiple = false, filters = [], defaultPath = null } = {}) =>
      shell('open_dialog', { directory, multiple, filters, defaultPath }),
    // The native save dialog: null when cancelled, else the path.
    saveDialog: ({ defaultPath = null, filters = [] } = {}) => shell('save_dialog', { defaultPath, filters }),
  };
}

let bridge = null;
const page = pageChannel(() => (bridge ??= createBridge(window)));

export const { api, listenWorker, onDrag, openDialog, saveDialog } = page;

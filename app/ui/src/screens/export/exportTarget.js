// Where the workbook goes: a preset answer of the test backend first, else the native save dialog with the
// name the backend proposes.
import { texts } from '../../texts.js';

// Gives the target path, or null when the user cancelled.
export async function chooseExportTarget(api, saveDialog, jobId) {
  const suggested = await api.suggestedExportName(jobId);
  const preset = await api.e2eSave();
  if (preset != null) return preset;
  const chosen = await saveDialog({
    defaultPath: suggested,
    filters: [{ name: texts.export.saveFilter, extensions: ['xlsx'] }],
  });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

// Choosing files or a folder to add: a preset choice of the test backend first, else the native open dialog.
import { texts } from '../../texts.js';

export const documentExtensions = ['pdf', 'jpg', 'jpeg', 'png'];

// Gives the chosen paths as a list, or null when the user cancelled. `api.e2ePick` answers null unless a test
// has set a choice; only then does the dialog open.
export async function choosePaths(api, openDialog, folder) {
  const preset = await api.e2ePick();
  const chosen =
    preset ??
    (await openDialog(
      folder
        ? { directory: true, multiple: true }
        : { multiple: true, filters: [{ name: texts.job.pickerFilter, extensions: documentExtensions }] },
    ));
  if (chosen == null) return null;
  return Array.isArray(chosen) ? chosen : [chosen];
}

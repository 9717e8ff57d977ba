import { test } from 'node:test';
import assert from 'node:assert/strict';
import { choosePaths } from '../../src/screens/job/choose.js';

// The preset choice and the dialog's answer as the test sets them; records whether and how the dialog opened.
function chooser(preset, dialogAnswer) {
  const opened = [];
  const api = { e2ePick: async () => preset };
  const openDialog = async (options) => {
    opened.push(options);
    return dialogAnswer;
  };
  return { api, openDialog, opened };
}

const filesDialog = { multiple: true, filters: [{ name: 'เอกสาร (PDF / ภาพ)', extensions: ['pdf', 'jpg', 'jpeg', 'png'] }] };
const folderDialog = { directory: true, multiple: true };

test('a preset choice comes first; else the open dialog for files or a folder', async () => {
  const cases = [
    // [what, folder, preset, dialog answer, chosen, dialog options or null when it must not open]
    ['a preset list opens no dialog', false, ['/a.pdf', '/b.png'], '/never.pdf', ['/a.pdf', '/b.png'], null],
    ['a preset empty list is still a choice', true, [], '/never', [], null],
    ['files: several chosen', false, null, ['/a.pdf', '/b.jpg'], ['/a.pdf', '/b.jpg'], filesDialog],
    ['files: one chosen path becomes a list', false, null, '/a.pdf', ['/a.pdf'], filesDialog],
    ['files: cancelled', false, null, null, null, filesDialog],
    ['a folder, with no filter', true, null, '/in/scans', ['/in/scans'], folderDialog],
    ['a folder: cancelled', true, null, null, null, folderDialog],
  ];
  for (const [what, folder, preset, answer, chosen, dialog] of cases) {
    const { api, openDialog, opened } = chooser(preset, answer);
    assert.deepEqual(await choosePaths(api, openDialog, folder), chosen, what);
    assert.deepEqual(opened, dialog === null ? [] : [dialog], what);
  }
});

test('a failure of the preset or the dialog reaches the caller', async () => {
  await assert.rejects(choosePaths({ e2ePick: async () => { throw { User: 'x' }; } }, async () => null, false),
    { User: 'x' });
  await assert.rejects(choosePaths({ e2ePick: async () => null }, async () => { throw 'refused'; }, true),
    (error) => error === 'refused');
});

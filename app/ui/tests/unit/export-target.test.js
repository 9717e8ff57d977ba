import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chooseExportTarget } from '../../src/screens/export/exportTarget.js';

// Records the commands asked and the dialog opened, in order.
function backend(preset, dialogAnswer) {
  const asked = [];
  const api = {
    suggestedExportName: async (jobId) => {
      asked.push(`suggested_export_name ${jobId}`);
      return 'ภาษีซื้อ 2568-03.xlsx';
    },
    e2eSave: async () => {
      asked.push('e2e_save');
      return preset;
    },
  };
  const saveDialog = async (options) => {
    asked.push(['save_dialog', options]);
    return dialogAnswer;
  };
  return { api, saveDialog, asked };
}

const dialog = ['save_dialog', { defaultPath: 'ภาษีซื้อ 2568-03.xlsx', filters: [{ name: 'Excel', extensions: ['xlsx'] }] }];

test('the name is asked first, then a preset answer, then the save dialog', async () => {
  const cases = [
    // [what, preset, dialog answer, target, what was asked]
    ['a preset answer opens no dialog', '/tmp/out.xlsx', '/never', '/tmp/out.xlsx',
      ['suggested_export_name 5', 'e2e_save']],
    ['the dialog proposes the name with the Excel filter', null, '/home/u/รายงาน.xlsx', '/home/u/รายงาน.xlsx',
      ['suggested_export_name 5', 'e2e_save', dialog]],
    ['a cancelled dialog gives no target', null, null, null, ['suggested_export_name 5', 'e2e_save', dialog]],
  ];
  for (const [what, preset, answer, target, asked] of cases) {
    const b = backend(preset, answer);
    assert.equal(await chooseExportTarget(b.api, b.saveDialog, 5), target, what);
    assert.deepEqual(b.asked, asked, what);
  }
});

test('a failure to name the file stops before the dialog', async () => {
  const b = backend(null, '/x.xlsx');
  b.api.suggestedExportName = async () => {
    throw { Internal: 'database is locked' };
  };
  await assert.rejects(chooseExportTarget(b.api, b.saveDialog, 5), { Internal: 'database is locked' });
  assert.deepEqual(b.asked, []);
});

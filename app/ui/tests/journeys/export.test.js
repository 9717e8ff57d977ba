// The export dialog as a person uses it: what the workbook will hold, saving it where a preset answer says,
// a failed save and a second try, a cancelled choice, the folder opened, and a link planted at the temporary
// name.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readdir, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { blankPdf, runJourney } from '../support/journey.js';
import { client, month, oneJobSeed, openJob, pages, presetSave, requestLog, toastText } from '../support/job-pages.js';

// Two exportable invoices (one without a seller branch), one red and one page that could not be read.
const seed = {
  clients: [client],
  jobs: [
    {
      client: 0,
      month,
      files: [{
        path: 'march.pdf',
        status: 'done',
        pages: [
          pages.ready({ invoice_no: 'R-1' }),
          pages.ready({ invoice_no: 'R-2', seller_branch: undefined }),
          pages.red(),
          pages.error(),
        ],
      }],
    },
    { client: 0, month: '2024-04', files: [{ path: 'april.pdf', status: 'done', pages: [pages.red()] }] },
  ],
};
const files = { 'march.pdf': blankPdf(1, 4), 'april.pdf': blankPdf(2, 1) };

// The data rows of the report's first sheet (the rows under the headings in row 5), read by openpyxl.
async function workbookRows(file) {
  const script = [
    'import sys, openpyxl',
    'sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]',
    'rows = [r for r in sheet.iter_rows(min_row=6, values_only=True) if r[0] is not None]',
    'print("\\n".join(str(r[2]) for r in rows))',
  ].join('\n');
  const { stdout } = await promisify(execFile)('/usr/bin/python3', ['-c', script, file]);
  return stdout.trim().split('\n');
}

const dialog = (page) => page.locator('[data-testid=export-dialog]');

async function openExport(j) {
  await openJob(j, j.seeded.jobs[0].id);
  await j.page.locator('[data-doc-row]').nth(3).waitFor();
  await j.page.keyboard.press('Control+e');
  await dialog(j.page).locator('[data-testid=export-rows]').waitFor();
}

test('the summary shows what goes out, and a save writes the workbook and stamps the job', async () => {
  await runJourney({ seed, files }, async (j) => {
    const target = path.join(j.dir, 'reports', 'march.xlsx');
    await mkdir(path.dirname(target));
    await presetSave(j.page, () => target);
    const log = requestLog(j.page);
    await openExport(j);

    const lines = await dialog(j.page).locator('.export-line').allTextContents();
    assert.deepEqual(lines, ['ส่งออก 2 ใบ', 'ติดแดงยังไม่ยืนยัน 1 ใบ — ไม่ส่งออก', 'อ่านไม่ได้ 1 ใบ']);
    assert.equal(await dialog(j.page).locator('[data-testid=export-branch]').textContent(),
      '1 ใบไม่พบสาขาผู้ขาย — จะขึ้นป้ายตรวจใน Quillon');
    assert.equal(await dialog(j.page).locator('.export-hint').textContent(),
      'ไฟล์นี้นำเข้าที่ Quillon เมนู นำเข้า → รายงานภาษีซื้อ');
    assert.equal(await j.page.evaluate(() => document.activeElement?.dataset.testid), 'export-save');
    assert.equal(await dialog(j.page).getAttribute('aria-labelledby'), 'export-dialog-title');
    assert.equal(await j.page.locator('#export-dialog-title').textContent(), 'ส่งออก Excel (quillon-vat)');

    const loadsBefore = log.count('list_documents');
    await j.page.keyboard.press('Enter');
    const result = dialog(j.page).locator('[data-testid=export-result]');
    await result.waitFor();
    assert.equal(await result.locator('.export-result__done').textContent(), 'บันทึกแล้ว 2 ใบ');
    assert.equal(await result.locator('[data-testid=export-path]').textContent(), target);
    assert.equal(await toastText(j.page, 'success', 'บันทึกแล้ว 2 ใบ'), 'บันทึกแล้ว 2 ใบ');
    // The job screen reloads; the browser reports the request on its own schedule.
    await until(() => log.count('list_documents') > loadsBefore);
    assert.deepEqual(log.names.filter((n) => ['suggested_export_name', 'e2e_save', 'save_dialog', 'export_job'].includes(n)),
      ['suggested_export_name', 'e2e_save', 'export_job']);
    assert.deepEqual(await workbookRows(target), ['R-1', 'R-2']);
    assert.deepEqual((await readdir(path.dirname(target))).sort(), ['march.xlsx']);

    await dialog(j.page).getByRole('button', { name: 'ปิด' }).last().click();
    await dialog(j.page).waitFor({ state: 'hidden' });
    await j.page.keyboard.press('Escape');
    const row = j.page.locator(`[data-testid=job-row-${j.seeded.jobs[0].id}]`);
    await row.waitFor();
    // The time stands in the column "ส่งออกล่าสุด"; the job not exported keeps a dash there.
    const column = (await j.page.locator('[data-testid=jobs-table] thead th').allTextContents()).indexOf('ส่งออกล่าสุด');
    assert.ok(column >= 0);
    assert.match((await row.locator('td').allTextContents())[column], /^\d{1,2} \S+ 25\d\d \d\d:\d\d$/);
    const other = j.page.locator(`[data-testid=job-row-${j.seeded.jobs[1].id}]`);
    assert.equal((await other.locator('td').allTextContents())[column], '—');
  });
});

test('with nothing exportable the export cannot open, by button or Ctrl+E', async () => {
  await runJourney({ seed, files }, async (j) => {
    await openJob(j, j.seeded.jobs[1].id);
    await j.page.locator('[data-doc-row]').first().waitFor();
    const open = j.page.locator('[data-testid=export-open]');
    assert.equal(await open.isDisabled(), true);
    assert.equal(await open.getAttribute('title'), 'ยังไม่มีใบที่พร้อมส่งออก');
    assert.equal(await j.page.locator('.job-export__none').textContent(), 'ยังไม่มีใบที่พร้อมส่งออก');
    await j.page.keyboard.press('Control+e');
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal(await j.page.locator('dialog[open]').count(), 0);
  });
});

test('a failed save shows the writer\'s text in the dialog; a second save to a good place succeeds', async () => {
  await runJourney({ seed, files }, async (j) => {
    let target = path.join(j.dir, 'no such folder', 'march.xlsx');
    await presetSave(j.page, () => target);
    await openExport(j);
    await j.page.click('[data-testid=export-save]');
    const error = dialog(j.page).locator('[data-testid=export-error]');
    await error.waitFor();
    assert.equal(await error.getAttribute('role'), 'alert');
    assert.ok((await error.textContent()).length > 0);
    assert.equal(await error.evaluate((el) => getComputedStyle(el).color), 'rgb(180, 35, 24)');
    assert.equal(await dialog(j.page).locator('[data-testid=export-result]').count(), 0);

    target = path.join(j.dir, 'march.xlsx');
    await j.page.click('[data-testid=export-save]');
    await dialog(j.page).locator('[data-testid=export-result]').waitFor();
    assert.equal(await error.count(), 0);
    assert.deepEqual(await workbookRows(target), ['R-1', 'R-2']);
  });
});

test('a choice cancelled in both places changes nothing; Escape closes only the dialog', async () => {
  await runJourney({ seed, files }, async (j) => {
    const log = requestLog(j.page);
    await openExport(j);
    await j.page.click('[data-testid=export-save]');
    await until(() => log.count('save_dialog') === 1);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(log.count('export_job'), 0);
    assert.equal(await j.page.locator('.toast').count(), 0);
    assert.equal(await dialog(j.page).locator('[data-testid=export-error]').count(), 0);
    assert.equal(await dialog(j.page).locator('[data-testid=export-save]').isEnabled(), true);

    await j.page.keyboard.press('Escape');
    await dialog(j.page).waitFor({ state: 'hidden' });
    assert.equal(await j.page.locator('[data-testid=drop-zone]').isVisible(), true);
  });
});

test('the folder of the saved workbook opens in the file manager', async () => {
  const bin = await mkdtemp(path.join(tmpdir(), 'tolvane-xdg-open-'));
  const record = path.join(bin, 'opened.txt');
  await writeFile(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${record}'\n`);
  await chmod(path.join(bin, 'xdg-open'), 0o755);
  const savedPath = process.env.PATH;
  process.env.PATH = `${bin}:${savedPath}`;
  try {
    await runJourney({ seed, files }, async (j) => {
      const target = path.join(j.dir, 'out', 'march.xlsx');
      await mkdir(path.dirname(target));
      await presetSave(j.page, () => target);
      await openExport(j);
      await j.page.click('[data-testid=export-save]');
      await dialog(j.page).locator('[data-testid=export-result]').waitFor();
      await j.page.click('[data-testid=export-open-folder]');
      await until(() => readFile(record, 'utf8').then((text) => text.trim() === path.dirname(target), () => false));
      assert.equal(await j.page.locator('[data-testid=toast-error]').count(), 0);
    });
  } finally {
    process.env.PATH = savedPath;
    await rm(bin, { recursive: true, force: true });
  }
});

test('a link planted at the temporary name leaves its target alone', async () => {
  await runJourney({ seed, files }, async (j) => {
    const out = path.join(j.dir, 'out');
    await mkdir(out);
    const victim = path.join(j.dir, 'victim.txt');
    await writeFile(victim, 'keep me');
    // The server's process id names the temporary file.
    const pid = await serverPid(j);
    await symlink(victim, path.join(out, `.~tolvane-${pid}.tmp`));
    const target = path.join(out, 'march.xlsx');
    await presetSave(j.page, () => target);
    await openExport(j);
    await j.page.click('[data-testid=export-save]');
    await dialog(j.page).locator('[data-testid=export-result]').waitFor();
    assert.equal(await readFile(victim, 'utf8'), 'keep me');
    assert.deepEqual(await readdir(out), ['march.xlsx']);
    assert.deepEqual(await workbookRows(target), ['R-1', 'R-2']);
  });
});

// The process id of the journey's test server: the tolvane_loopback whose data folder is the journey's.
async function serverPid(j) {
  const mine = `XDG_DATA_HOME=${path.join(j.dir, 'xdg')}`;
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const command = await readFile(`/proc/${entry}/cmdline`, 'utf8');
      if (!command.split('\0')[0].endsWith('/tolvane_loopback')) continue;
      const environment = (await readFile(`/proc/${entry}/environ`, 'utf8')).split('\0');
      if (environment.includes(mine)) return entry;
    } catch {
      // A process that ended meanwhile, or one of another user.
    }
  }
  assert.fail('the test server is not running');
}

// Waits until `check()` holds (it may be async), looking every 20 ms for at most 10 s.
async function until(check) {
  for (let i = 0; i < 500; i++) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.ok(await check());
}

test('what is held back for review or not exported, by line and by document; a folder gone before it opens', async () => {
  const heldBack = oneJobSeed([{
    path: 'march.pdf',
    status: 'done',
    pages: [
      pages.ready({ invoice_no: 'R-1' }),
      // A yellow flag only (no seller branch): to be looked at, but it goes out.
      pages.ready({ invoice_no: 'Y-1', seller_branch: undefined }),
      // No invoice number, its red flag confirmed: nothing is red, yet it cannot go out.
      pages.red(),
      pages.abbreviated(),
      pages.unsupported(),
    ],
  }]);
  await runJourney({ seed: heldBack, files: { 'march.pdf': blankPdf(1, 5) } }, async (j) => {
    const [ready, yellow, incomplete, abbreviated, unsupported] = j.seeded.jobs[0].files[0].documents;
    const target = path.join(j.dir, 'reports', 'march.xlsx');
    await mkdir(path.dirname(target));
    await presetSave(j.page, () => target);
    await j.page.goto(j.url);
    const confirmed = await j.command('confirm_flag', { id: incomplete, code: 'invoice_no_missing' });
    assert.deepEqual([confirmed.value.status, confirmed.value.exportable], ['review', false]);
    await openJob(j, j.seeded.jobs[0].id);
    await j.page.locator('[data-doc-row]').nth(4).waitFor();

    // The documents behind each line, as the job screen's groups list them.
    const listed = async (filter) => {
      await j.page.click(`[data-testid=filter-${filter}]`);
      return j.page.locator('[data-doc-row]').evaluateAll((rows) => rows.map((r) => Number(r.dataset.testid.slice(8))));
    };
    assert.deepEqual((await listed('review')).sort(), [yellow, incomplete].sort());
    assert.deepEqual((await listed('not_exported')).sort(), [abbreviated, unsupported].sort());
    assert.deepEqual((await listed('ready')), [ready]);
    await j.page.click('[data-testid=filter-all]');

    await j.page.keyboard.press('Control+e');
    const lines = dialog(j.page).locator('.export-line');
    await lines.first().waitFor();
    // Only the document that cannot go out counts as held back for review; the yellow one goes out.
    assert.deepEqual(await lines.allTextContents(), [
      'ส่งออก 2 ใบ',
      'ต้องดู (ช่องบังคับไม่ครบ) 1 ใบ — ไม่ส่งออก',
      'ไม่ส่งออก 2 ใบ (อย่างย่อ / ชนิดที่ไม่รองรับ)',
    ]);
    const colours = await lines.evaluateAll((els) => els.map((el) => getComputedStyle(el).color));
    assert.deepEqual(colours.slice(1), ['rgb(147, 55, 13)', 'rgb(71, 84, 103)']);
    assert.equal(await lines.locator('svg').count(), 3);
    assert.equal(await dialog(j.page).locator('[data-testid=export-branch]').textContent(),
      '1 ใบไม่พบสาขาผู้ขาย — จะขึ้นป้ายตรวจใน Quillon');

    await j.page.click('[data-testid=export-save]');
    await dialog(j.page).locator('[data-testid=export-result]').waitFor();
    assert.deepEqual(await workbookRows(target), ['R-1', 'Y-1']);

    // The folder is removed before the user asks to see it.
    await rm(path.dirname(target), { recursive: true });
    await j.page.click('[data-testid=export-open-folder]');
    assert.equal(await toastText(j.page, 'error', 'ไม่พบโฟลเดอร์'), 'ไม่พบโฟลเดอร์');
    assert.deepEqual(await j.command('open_folder', { path: target }), { ok: false, error: { User: 'ไม่พบโฟลเดอร์' } });
    assert.equal(await dialog(j.page).locator('[data-testid=export-result]').isVisible(), true);
  });
});

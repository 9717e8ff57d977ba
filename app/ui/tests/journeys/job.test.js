// The job screen as a person uses it: adding files by the open dialog and by dropping them on the window,
// following their reading, cancelling and reading again, the status filters and the way back.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { blankPdf, runJourney } from '../support/journey.js';
import {
  client,
  invoicePdf,
  month,
  oneJobSeed,
  openJob,
  pages,
  presetPick,
  recordWorkerEvents,
  requestLog,
  rowCells,
  toastText,
} from '../support/job-pages.js';

const inkTwo = 'rgb(97, 100, 108)';
const blueSoft = 'rgb(232, 242, 252)';

const progressLine = (page) => page.locator('[data-testid=progress] .job-progress__done');
const progressPage = (page) => page.locator('[data-testid=progress-page]');
const progressBar = (page) => page.locator('[data-testid=progress] [role=progressbar]');
const barFill = (page) =>
  page.locator('[data-testid=progress] .job-progress__fill').evaluate((el) => el.style.width);

// Waits until `check()` holds, looking every 20 ms for at most 10 s.
async function until(check) {
  for (let i = 0; i < 500 && !check(); i++) await new Promise((resolve) => setTimeout(resolve, 20));
  assert.ok(check());
}

// Waits until the element's computed style `property` (in camel case) is `value`: the page eases colours in.
async function styleIs(locator, property, value) {
  const element = await locator.elementHandle();
  await locator.page().waitForFunction(([el, name, wanted]) => getComputedStyle(el)[name] === wanted, [element, property, value]);
}

// Waits until the locator's text is exactly `text`.
async function textIs(locator, text) {
  await locator.filter({ hasText: text }).first().waitFor();
  assert.equal(await locator.first().textContent(), text);
}

test('picked invoices are read by the pool and listed with their fields; a missing value is a grey dash', async () => {
  const files = {
    'invoice-a.pdf': await invoicePdf('a'),
    'invoice-b.pdf': await invoicePdf('b'),
    'seeded.pdf': blankPdf(1, 1),
  };
  const seed = {
    clients: [client],
    jobs: [{ client: 0, month, files: [{ path: 'seeded.pdf', status: 'done', pages: [pages.red({ total: undefined })] }] }],
  };
  await runJourney({ files, seed }, async (j) => {
    await presetPick(j.page, () => [path.join(j.dir, 'invoice-a.pdf'), path.join(j.dir, 'invoice-b.pdf')]);
    const log = requestLog(j.page);
    await openJob(j, j.seeded.jobs[0].id);
    await j.page.click('[data-testid=pick-files]');
    assert.equal(await toastText(j.page, 'success', 'เพิ่ม 2 ไฟล์'), 'เพิ่ม 2 ไฟล์');
    assert.equal(log.count('open_dialog'), 0, 'a preset choice opens no dialog');

    const rowOf = (name) => j.page.locator('[data-doc-row]', { hasText: name });
    await rowOf('invoice-a.pdf').waitFor({ timeout: 60_000 });
    await rowOf('invoice-b.pdf').waitFor({ timeout: 60_000 });
    const [, fileA, kindA, sellerA, numberA, totalA] = await rowCells(rowOf('invoice-a.pdf'));
    assert.deepEqual([fileA, kindA, sellerA, numberA, totalA],
      ['invoice-a.pdfหน้า 1', 'ใบกำกับภาษี', 'บริษัท สยามออฟฟิศซัพพลาย จำกัด', 'IV6703-0125', '5,403.50']);
    const [, fileB, , sellerB, numberB, totalB] = await rowCells(rowOf('invoice-b.pdf'));
    assert.deepEqual([fileB, sellerB, numberB, totalB],
      ['invoice-b.pdfหน้า 1', 'ห้างหุ้นส่วนจำกัด เชียงใหม่คอมพิวเตอร์', 'INV2567-0458', '29,360.80']);
    for (const row of [rowOf('invoice-a.pdf'), rowOf('invoice-b.pdf')]) {
      assert.match(await row.getAttribute('data-testid'), /^doc-row-\d+$/);
    }

    const seeded = j.page.locator(`[data-testid=doc-row-${j.seeded.jobs[0].files[0].documents[0]}]`);
    const cells = await rowCells(seeded);
    assert.deepEqual(cells.slice(1), ['seeded.pdfหน้า 1', 'ใบกำกับภาษี', 'บริษัท สยามออฟฟิศซัพพลาย จำกัด', '—', '—']);
    const dashColours = await seeded.locator('.job-dash').evaluateAll((els) => els.map((el) => getComputedStyle(el).color));
    assert.deepEqual(dashColours, [inkTwo, inkTwo]);
  });
});

test('a drag over the window lights the drop zone, and a dropped folder adds its files', async () => {
  const seed = { clients: [client], jobs: [{ client: 0, month }] };
  await runJourney({ seed, ocrScript: {} }, async (j) => {
    const folder = path.join(j.dir, 'scans', 'มีนาคม');
    await mkdir(folder, { recursive: true });
    await writeFile(path.join(folder, 'ใบ 1.pdf'), blankPdf(1, 1));
    await writeFile(path.join(folder, 'ใบ 2.pdf'), blankPdf(2, 1));
    await openJob(j, j.seeded.jobs[0].id);
    const zone = j.page.locator('[data-testid=drop-zone]');
    const title = zone.locator('.drop-zone__title');
    assert.equal(await title.textContent(), 'ลากไฟล์ หรือโฟลเดอร์มาวางที่นี่');

    await j.drag('enter');
    await textIs(title, 'ปล่อยเพื่อเพิ่มไฟล์');
    await styleIs(zone, 'backgroundColor', blueSoft);
    await j.drag('over');
    await j.drag('leave');
    await textIs(title, 'ลากไฟล์ หรือโฟลเดอร์มาวางที่นี่');

    await j.drag('enter');
    await textIs(title, 'ปล่อยเพื่อเพิ่มไฟล์');
    await j.drag('drop', [path.join(j.dir, 'scans')]);
    assert.equal(await toastText(j.page, 'success', 'เพิ่ม 2 ไฟล์'), 'เพิ่ม 2 ไฟล์');
    await textIs(title, 'ลากไฟล์ หรือโฟลเดอร์มาวางที่นี่');
    await j.page.locator('[data-doc-row]', { hasText: 'ใบ 1.pdf' }).waitFor();
    await j.page.locator('[data-doc-row]', { hasText: 'ใบ 2.pdf' }).waitFor();
  });
});

test('the progress follows the reading page by page', async () => {
  const seed = { clients: [client], jobs: [{ client: 0, month }] };
  const ocrScript = (dir) => ({ readings: [{ lines: [] }, { until_file: path.join(dir, 'go') }] });
  await runJourney({ seed, ocrScript, files: { 'สามหน้า.pdf': blankPdf(3, 3) } }, async (j) => {
    await presetPick(j.page, () => [path.join(j.dir, 'สามหน้า.pdf')]);
    await openJob(j, j.seeded.jobs[0].id);
    assert.equal(await j.page.locator('[data-testid=progress]').count(), 0, 'nothing to read, no progress');
    await j.page.keyboard.press('Control+o');
    await toastText(j.page, 'success', 'เพิ่ม 1 ไฟล์');

    // The first page is read at once; the second waits for the test.
    await textIs(progressPage(j.page), 'สามหน้า.pdf หน้า 2 / 3');
    assert.equal(await progressLine(j.page).textContent(), 'อ่านแล้ว 0 / 1 ไฟล์');
    assert.equal(await progressBar(j.page).getAttribute('aria-valuenow'), '33');
    assert.ok(Math.abs(parseFloat(await barFill(j.page)) - 100 / 3) < 0.01);

    await writeFile(path.join(j.dir, 'go'), '');
    await j.page.locator('[data-testid=progress]').waitFor({ state: 'detached' });
    await j.page.locator('[data-doc-row]').nth(2).waitFor();
    assert.equal(await j.page.locator('[data-doc-row]').count(), 3);
  });
});

test('cancelling sets the waiting files aside, and a file read again goes back to the queue', async () => {
  // More files than the pool has workers, each waiting for the test: some are left in the queue.
  const names = Array.from({ length: 9 }, (_, i) => `ใบ-${i + 1}.pdf`);
  const files = Object.fromEntries(names.map((name, i) => [name, blankPdf(i + 1, 1)]));
  const seed = { clients: [client], jobs: [{ client: 0, month, files: names.map((name) => ({ path: name })) }] };
  const ocrScript = (dir) => ({ otherwise: { until_file: path.join(dir, 'go') } });
  await runJourney({ seed, files, ocrScript }, async (j) => {
    await openJob(j, j.seeded.jobs[0].id);
    await textIs(progressLine(j.page), 'อ่านแล้ว 0 / 9 ไฟล์');
    assert.equal(await progressBar(j.page).getAttribute('aria-valuenow'), '0');
    assert.equal(await barFill(j.page), '2%');

    await j.page.click('[data-testid=cancel-job]');
    assert.equal(await toastText(j.page, 'info', 'ยกเลิกไฟล์ที่ยังรออยู่แล้ว'),
      'ยกเลิกไฟล์ที่ยังรออยู่แล้ว (หน้าที่อ่านแล้วเก็บไว้)');
    const problems = j.page.locator('[data-testid=file-problems]');
    await problems.waitFor();
    await writeFile(path.join(j.dir, 'go'), '');
    await j.page.locator('[data-testid=progress]').waitFor({ state: 'detached' });

    const cancelledTexts = await problems.locator('.file-problem__text').allTextContents();
    assert.ok(cancelledTexts.length >= 3, `at least the files left in the queue: ${cancelledTexts.length}`);
    assert.ok(cancelledTexts.every((text) => text === 'ยกเลิกแล้ว'));
    assert.match(await problems.locator('summary').textContent(), /^ไฟล์ที่ยกเลิก \d ไฟล์$/);

    const requeue = problems.locator('[data-testid^=requeue-]').first();
    const fileId = Number((await requeue.getAttribute('data-testid')).slice('requeue-'.length));
    const name = names[j.seeded.jobs[0].files.findIndex((file) => file.id === fileId)];
    if (!(await problems.evaluate((el) => el.open))) await problems.locator('summary').click();
    await requeue.click();
    await toastText(j.page, 'info', 'ส่งกลับเข้าคิวแล้ว');
    await j.page.locator(`[data-testid=requeue-${fileId}]`).waitFor({ state: 'detached' });
    await j.page.locator('[data-doc-row]', { hasText: name }).waitFor();
  });
});

test('a start of a file loads nothing; a burst of page events loads both lists once, 300 ms later', async () => {
  const seed = { clients: [client], jobs: [{ client: 0, month }] };
  const ocrScript = (dir) => ({ readings: [{ until_file: path.join(dir, 'go') }] });
  await runJourney({ seed, ocrScript, files: { 'หนึ่ง.pdf': blankPdf(1, 1) } }, async (j) => {
    await j.page.clock.install({ time: new Date('2026-02-01T09:00:00+07:00') });
    await presetPick(j.page, () => [path.join(j.dir, 'หนึ่ง.pdf')]);
    const log = requestLog(j.page);
    await openJob(j, j.seeded.jobs[0].id);
    await recordWorkerEvents(j.page);
    await j.page.clock.pauseAt(new Date('2026-02-01T09:10:00+07:00'));
    const loads = () => [log.count('list_documents'), log.count('list_files')];
    // The screen asks for its lists after it first shows: wait for that pair.
    await until(() => loads().join() === '1,1');

    await j.page.click('[data-testid=pick-files]');
    await toastText(j.page, 'success', 'เพิ่ม 1 ไฟล์');
    await j.page.waitForFunction(() => window.__workerEvents.some((e) => e.type === 'file_started'));
    // The browser reports requests on its own schedule: wait for the pair of the add's reload to be seen.
    await until(() => loads().join() === '2,2');
    await j.page.clock.runFor(1000);
    assert.deepEqual(loads(), [2, 2], 'only the reload after the add');

    await writeFile(path.join(j.dir, 'go'), '');
    await j.page.waitForFunction(() => window.__workerEvents.some((e) => e.type === 'idle'));
    assert.deepEqual(loads(), [2, 2]);
    await j.page.clock.runFor(299);
    assert.deepEqual(loads(), [2, 2]);
    await j.page.clock.runFor(1);
    // One pair for page_done, file_done and idle together.
    await until(() => loads().join() === '3,3');
    await j.page.clock.runFor(2000);
    assert.deepEqual(loads(), [3, 3]);
    await j.page.locator('[data-doc-row]', { hasText: 'หนึ่ง.pdf' }).waitFor();
  });
});

test('without OCR the queue waits: read-again is disabled and a cancel is refused with the reason', async () => {
  const seed = {
    clients: [client],
    jobs: [{
      client: 0,
      month,
      files: [
        { path: 'a.pdf' },
        { path: 'b.pdf' },
        { path: 'c.pdf', status: 'error', error: 'ไฟล์เสีย' },
      ],
    }],
  };
  const files = { 'a.pdf': blankPdf(1, 1), 'b.pdf': blankPdf(2, 1), 'c.pdf': blankPdf(3, 1) };
  await runJourney({ seed, files, ocrScript: { load_error: 'ไม่พบไฟล์โมเดล' } }, async (j) => {
    await openJob(j, j.seeded.jobs[0].id);
    const progress = j.page.locator('[data-testid=progress]');
    await textIs(progress.locator('.job-progress__main'), '2 ไฟล์รออยู่ในคิว — จะถูกอ่านเมื่อโปรแกรมอ่านเอกสารพร้อม');
    const failedId = j.seeded.jobs[0].files[2].id;
    assert.equal(await j.page.locator(`[data-testid=requeue-${failedId}]`).isDisabled(), true);
    assert.equal(await j.page.locator('[data-testid=file-problems] .file-problem__text').textContent(), 'ไฟล์เสีย');

    await j.page.click('[data-testid=cancel-job]');
    const refused = await toastText(j.page, 'error', 'โปรแกรมอ่านเอกสาร (OCR) ใช้งานไม่ได้: ');
    assert.match(refused, /^โปรแกรมอ่านเอกสาร \(OCR\) ใช้งานไม่ได้: .+/);
    assert.equal(await j.page.locator('[data-testid=cancel-job]').isEnabled(), true);
    assert.equal(await j.page.locator('[data-testid=toast-info]').count(), 0);
  });
});

test('the status filters, by mouse and by Alt with a digit on the US and the Thai layout', async () => {
  const seed = {
    clients: [client],
    jobs: [{
      client: 0,
      month,
      files: [{
        path: 'mixed.pdf',
        status: 'done',
        pages: [
          pages.ready({ invoice_no: 'R-1' }),
          pages.red(),
          pages.abbreviated(),
          pages.unsupported(),
          pages.error(),
          pages.ready({ invoice_no: 'R-2' }),
        ],
      }],
    }],
  };
  await runJourney({ seed, files: { 'mixed.pdf': blankPdf(1, 6) } }, async (j) => {
    await openJob(j, j.seeded.jobs[0].id);
    const shownStatuses = () =>
      j.page.locator('[data-doc-row] [data-status]').evaluateAll((els) => els.map((el) => el.dataset.status));
    const chosen = () => j.page.locator('[data-testid^=filter-][aria-pressed=true]').getAttribute('data-testid');
    await j.page.locator('[data-doc-row]').nth(5).waitFor();
    // The backend lists the documents by status; "all" shows them in its order.
    const listed = await shownStatuses();
    assert.deepEqual([...listed].sort(), ['error', 'not_exported', 'ready', 'ready', 'red', 'unsupported']);
    const counts = await j.page.locator('.filter-btn__count').allTextContents();
    assert.deepEqual(counts, ['6', '1', '0', '2', '2', '1']);

    // [keys, the filter then chosen, the statuses then shown]
    const steps = [
      [{ key: '2', code: 'Digit2' }, 'filter-red', ['red']],
      [{ key: '4', code: 'Digit4' }, 'filter-ready', ['ready', 'ready']],
      [{ key: '/', code: 'Digit2' }, 'filter-red', ['red']],
      [{ key: 'ภ', code: 'Digit4' }, 'filter-ready', ['ready', 'ready']],
      [{ key: '5', code: 'Digit5' }, 'filter-not_exported', ['not_exported', 'unsupported']],
      [{ key: '6', code: 'Digit6' }, 'filter-error', ['error']],
      [{ key: 'ๅ', code: 'Digit1' }, 'filter-all', listed],
    ];
    for (const [key, filter, statuses] of steps) {
      await j.page.evaluate((k) => {
        document.body.dispatchEvent(new KeyboardEvent('keydown', { ...k, altKey: true, bubbles: true, cancelable: true }));
      }, key);
      assert.equal(await chosen(), filter, JSON.stringify(key));
      assert.deepEqual(await shownStatuses(), statuses, JSON.stringify(key));
    }
    // The real key on the US layout too.
    await j.page.keyboard.press('Alt+2');
    assert.equal(await chosen(), 'filter-red');

    // An empty group is grey until chosen, and then says so.
    await styleIs(j.page.locator('[data-testid=filter-review]'), 'color', inkTwo);
    await j.page.click('[data-testid=filter-review]');
    assert.equal(await chosen(), 'filter-review');
    assert.equal(await j.page.locator('.doc-list__empty').textContent(), 'ไม่มีใบในกลุ่มนี้');
  });
});

test('Escape goes back to the jobs; a cancelled open dialog changes nothing; a deleted job is not found', async () => {
  const seed = {
    clients: [client],
    jobs: [{ client: 0, month, files: [{ path: 'one.pdf', status: 'done', pages: [pages.ready()] }] }, { client: 0, month: '2024-04' }],
  };
  await runJourney({ seed, files: { 'one.pdf': blankPdf(1, 1) } }, async (j) => {
    const log = requestLog(j.page);
    const [job, other] = j.seeded.jobs;
    await openJob(j, job.id);
    await j.page.locator('[data-doc-row]').first().waitFor();
    const before = log.names.length;

    // Nothing preset and the dialog cancelled, for files and for a folder.
    await j.page.click('[data-testid=pick-files]');
    await until(() => log.count('open_dialog') === 1);
    await j.page.keyboard.press('Control+Shift+o');
    await until(() => log.count('open_dialog') === 2);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const asked = log.names.slice(before);
    assert.deepEqual(asked.filter((name) => !name.startsWith('list_')), ['e2e_pick', 'open_dialog', 'e2e_pick', 'open_dialog']);
    assert.equal(await j.page.locator('.toast').count(), 0);
    assert.equal(await j.page.locator('[data-doc-row]').count(), 1);

    await j.page.keyboard.press('Escape');
    await j.page.locator(`[data-testid=job-row-${other.id}]`).waitFor();

    // Deleted from outside the page while the list still shows it.
    assert.deepEqual(await j.command('delete_job', { jobId: other.id }), { ok: true, value: null });
    await j.page.click(`[data-testid=job-row-${other.id}]`);
    await j.page.getByText('ไม่พบงานนี้ (อาจถูกลบแล้ว)').waitFor();
    await j.page.getByRole('button', { name: 'งานทั้งหมด' }).last().click();
    await j.page.locator(`[data-testid=job-row-${job.id}]`).waitFor();
  });
});

test('hostile file names stay text, and a pipe in a folder is reported without stopping the screen', async () => {
  const hostile = '<img src=x onerror=alert(1)>';
  const seed = {
    clients: [client],
    jobs: [{
      client: 0,
      month,
      files: [
        { path: `${hostile}.pdf`, status: 'done', pages: [pages.ready()] },
        { path: 'broken.pdf', status: 'error', error: `${hostile} เสีย` },
      ],
    }],
  };
  const files = { [`${hostile}.pdf`]: blankPdf(1, 1), 'broken.pdf': blankPdf(2, 1), [`${hostile}.txt`]: 'x' };
  await runJourney({ seed, files, ocrScript: {} }, async (j) => {
    const dialogs = [];
    j.page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      dialog.dismiss();
    });
    const folder = path.join(j.dir, 'in');
    await mkdir(folder);
    await writeFile(path.join(folder, 'good.pdf'), blankPdf(9, 1));
    await promisify(execFile)('mkfifo', [path.join(folder, 'x.pdf')]);
    let pick = [path.join(j.dir, `${hostile}.txt`)];
    await presetPick(j.page, () => pick);
    await openJob(j, j.seeded.jobs[0].id);

    const row = j.page.locator(`[data-testid=doc-row-${j.seeded.jobs[0].files[0].documents[0]}]`);
    await row.waitFor();
    assert.equal(await row.locator('.doc-row__file-name').textContent(), `${hostile}.pdf`);
    assert.equal(await row.locator('.doc-row__file-name').getAttribute('title'), `${hostile}.pdf`);
    assert.equal(await j.page.locator('.file-problem__text').textContent(), `${hostile} เสีย`);
    assert.equal(await j.page.locator('img').count(), 0);

    await j.page.click('[data-testid=pick-files]');
    assert.equal(await toastText(j.page, 'warning', 'ไม่รองรับ'),
      `เพิ่ม 0 ไฟล์ · ไม่รองรับ 1 — ไฟล์ที่ไม่รองรับ: ${hostile}.txt`);

    pick = [folder];
    await j.page.click('[data-testid=pick-folder]');
    const unreadable = await toastText(j.page, 'error', 'เปิดไม่ได้');
    assert.match(unreadable, /^เพิ่ม 1 ไฟล์ — เปิดไม่ได้ 1 ไฟล์ — x\.pdf: .+\(os error \d+\)\)?$/);
    // The screen still answers: the add is over (once the list is loaded again) and the filters move.
    await j.page.locator('[data-testid=pick-files]:enabled').waitFor();
    await j.page.keyboard.press('Alt+4');
    assert.equal(await j.page.locator('[data-testid=filter-ready]').getAttribute('aria-pressed'), 'true');
    await j.page.keyboard.press('Alt+1');
    await j.page.locator('[data-doc-row]', { hasText: 'good.pdf' }).waitFor();

    assert.equal(await j.page.locator('img').count(), 0);
    assert.deepEqual(dialogs, []);
  });
});

test('a read-again and an add that the backend refuses are error toasts with its text; the screen stays', async () => {
  const seed = oneJobSeed([
    { path: 'one.pdf', status: 'done', pages: [pages.ready()] },
    { path: 'broken.pdf', status: 'error', error: 'ไฟล์เสีย' },
  ]);
  const files = { 'one.pdf': blankPdf(1, 1), 'broken.pdf': blankPdf(2, 1), 'new.pdf': blankPdf(3, 1) };
  await runJourney({ seed, files, ocrScript: {} }, async (j) => {
    const jobId = j.seeded.jobs[0].id;
    const [readFile, brokenFile] = j.seeded.jobs[0].files;
    const added = [path.join(j.dir, 'new.pdf')];
    await presetPick(j.page, () => added);
    const log = requestLog(j.page);
    await openJob(j, jobId);
    const row = j.page.locator(`[data-testid=doc-row-${readFile.documents[0]}]`);
    await row.waitFor();
    const requeue = j.page.locator(`[data-testid=requeue-${brokenFile.id}]`);
    await requeue.waitFor();

    // The job is deleted behind the screen's back: its files go with it.
    assert.deepEqual(await j.command('delete_job', { jobId }), { ok: true, value: null });
    const loads = log.count('list_documents');

    await requeue.click();
    const requeueRefused = await j.command('requeue_file', { fileId: brokenFile.id });
    assert.deepEqual(requeueRefused, { ok: false, error: { User: 'ไม่พบไฟล์' } });
    assert.equal(await toastText(j.page, 'error', 'ไม่พบไฟล์'), 'ไม่พบไฟล์');

    await j.page.click('[data-testid=pick-files]');
    const addRefused = await j.command('add_files', { jobId, paths: added });
    assert.equal(addRefused.ok, false);
    const addReason = addRefused.error.Internal ?? addRefused.error.User;
    assert.match(addReason, /^ฐานข้อมูลผิดพลาด: /);
    assert.equal(await toastText(j.page, 'error', addReason), addReason);

    // Both stay until closed, nothing else was said, and the screen is as it was.
    const errors = j.page.locator('[data-testid=toast-error]');
    assert.deepEqual(await errors.locator('.toast-text').allTextContents(), ['ไม่พบไฟล์', addReason]);
    assert.deepEqual(await errors.evaluateAll((els) => els.map((el) => el.getAttribute('role'))), ['alert', 'alert']);
    assert.equal(await j.page.locator('[data-testid=toast-info], [data-testid=toast-success]').count(), 0);
    await j.page.locator('[data-testid=pick-files]:enabled').waitFor();
    assert.equal(await j.page.locator('[data-testid=pick-files]').getAttribute('aria-busy'), null);
    assert.equal(await requeue.isEnabled(), true);
    assert.equal(await j.page.locator('.file-problem__text').textContent(), 'ไฟล์เสีย');
    assert.equal(await j.page.locator('[data-doc-row]').count(), 1);
    assert.equal(log.count('list_documents'), loads, 'a refusal loads nothing again');
  });
});

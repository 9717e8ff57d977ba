// The review screen over a seeded job: the list under a filter, moving and marking, refused edits, flags and
// fields, the page-image cache, a failed page and the throttled reload on worker events.
import assert from 'node:assert/strict';
import { unlink } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { fieldOfFlag } from '../../src/screens/review/reviewLogic.js';
import { documentIds, invoiceJob, invoicePage } from '../support/invoices.js';
import { invoicePdf, openJob, toastText } from '../support/job-pages.js';
import { changeDatabase, runJourney, until } from '../support/journey.js';
import { openTestPage } from '../support/pages.js';

const pageError = 'อ่านหน้านี้ไม่สำเร็จ: ภาพเสียหาย';
// Documents 1 to 5 of the job: red (VAT), review (a yellow date), ready, red (another buyer), a failed page.
// The backend lists them red first: 1, 4, 2, 3, 5.
const mixed = invoiceJob([
  invoicePage(1, ['red']),
  invoicePage(2, ['review']),
  invoicePage(3),
  invoicePage(4, ['buyer']),
  { error: pageError },
]);

async function openReview(j, { doc = 0, filter = 'all' } = {}) {
  const ids = documentIds(j.seeded);
  await openTestPage(j, 'review', { job: j.seeded.jobs[0].id, doc: ids[doc], filter });
  await j.page.locator('.review-doc').first().waitFor();
  return ids;
}

const position = (page) => page.getByTestId('review-position').textContent();
const listed = (page) =>
  page.locator('.review-doc').evaluateAll((rows) => rows.map((row) => Number(row.dataset.testid.slice(11))));
const current = (page) => page.locator('section.review').evaluate((s) => Number(s.dataset.docId));

async function waitForDoc(page, id) {
  await page.waitForFunction(
    (doc) => document.querySelector('section.review')?.dataset.docId === String(doc) &&
      document.querySelector('.review-flags') !== null,
    id,
  );
}

// The document is current and its page image is shown.
async function waitForImage(page, id) {
  await page.waitForFunction(
    (doc) => document.querySelector('section.review')?.dataset.docId === String(doc) &&
      document.querySelector('.viewer-image') !== null,
    id,
  );
}

test('opened from the job screen under red: a confirmed one keeps its place; newly red ones join the end', async () => {
  // A real invoice to another buyer, added while the screen is open: the pool reads it as a red document.
  const options = { ...mixed, ocrScript: {}, files: { ...mixed.files, 'invoice-a.pdf': await invoicePdf('a') } };
  await runJourney(options, async (j) => {
    const { page } = j;
    const [d1, , d3, d4] = documentIds(j.seeded);
    const jobId = j.seeded.jobs[0].id;
    await openJob(j, jobId);
    await page.click('[data-testid=filter-red]');
    await page.click(`[data-testid=doc-row-${d1}]`);
    await waitForDoc(page, d1);
    await page.locator('.review-doc').nth(1).waitFor();
    assert.deepEqual(await listed(page), [d1, d4]);
    assert.equal(await position(page), 'ใบ 1 / 2');
    assert.equal(await page.getByTestId('review-filter').inputValue(), 'red');
    await page.locator('.app-header__crumb').filter({ hasText: /^บริษัท ลูกค้า จำกัด$/ }).waitFor();

    // Another document turns red meanwhile (its VAT is now wrong).
    const edit = await j.command('set_edit', { id: d3, field: 'vat', value: '9000.00' });
    assert.equal(edit.value.status, 'red');

    const detail = (await j.command('get_document', { id: d1 })).value;
    const red = detail.flags.find((flag) => flag.severity === 'red');
    await page.getByTestId(`confirm-${red.code}`).click();
    const unconfirm = page.getByTestId(`unconfirm-${red.code}`);
    await unconfirm.waitFor();
    assert.equal(await unconfirm.textContent(), 'ยืนยันแล้ว · ยกเลิกการยืนยัน');
    assert.equal(await page.locator('.review-top [data-status]').getAttribute('data-status'), 'ready');
    // The reload after the operation brings the newly red documents in behind the working order.
    await page.waitForFunction(() => document.querySelectorAll('.review-doc').length === 3);
    assert.deepEqual(await listed(page), [d1, d4, d3]);
    assert.equal(await position(page), 'ใบ 1 / 3');
    assert.equal(await page.getByTestId(`review-doc-${d1}`).getAttribute('aria-current'), 'true');

    // A file read by the pool: the reload on its worker events puts its red page at the end.
    const added = await j.command('add_files', { jobId, paths: [path.join(j.dir, 'invoice-a.pdf')] });
    assert.equal(added.ok, true, JSON.stringify(added));
    await page.waitForFunction(() => document.querySelectorAll('.review-doc').length === 4);
    const ids = await listed(page);
    assert.deepEqual(ids.slice(0, 3), [d1, d4, d3]);
    const read = (await j.command('get_document', { id: ids[3] })).value;
    assert.deepEqual([read.file_name, read.status], ['invoice-a.pdf', 'red']);
    assert.equal(await position(page), 'ใบ 1 / 4');
    assert.equal(await current(page), d1);

    // Changing the filter starts the list again from the filter.
    await page.getByTestId('review-filter').selectOption('ready');
    await page.waitForFunction(() => document.querySelectorAll('.review-doc').length === 1);
    assert.deepEqual(await listed(page), [d1]);
  });
});

test('moving and marking: the ends, Ctrl+Enter on each kind of document, the Enter chain', async () => {
  await runJourney(mixed, async (j) => {
    const { page } = j;
    const [d1, d2, d3, d4, d5] = await openReview(j);
    await waitForDoc(page, d1);
    assert.deepEqual(await listed(page), [d1, d4, d2, d3, d5]);
    assert.equal(await position(page), 'ใบ 1 / 5');
    assert.equal(await page.getByTestId('prev-doc').isDisabled(), true);
    assert.equal(await page.getByTestId('next-doc').isDisabled(), false);
    assert.equal(await page.locator('.review-top__shortcuts').isVisible(), true);
    await page.screenshot({ path: process.env.TOLVANE_SHOTS ? `${process.env.TOLVANE_SHOTS}/review-red.png` : undefined });

    // Nothing before the first.
    await page.keyboard.press('Control+ArrowUp');
    assert.equal(await position(page), 'ใบ 1 / 5');
    // A red document is not marked: Ctrl+Enter only moves on.
    await page.keyboard.press('Control+Enter');
    await waitForDoc(page, d4);
    assert.equal(await position(page), 'ใบ 2 / 5');
    // The keys are handled in turn, so Ctrl+ArrowUp on the first had its turn by now: no note came of it.
    assert.equal(await page.getByTestId('toast-info').count(), 0);
    assert.equal((await j.command('get_document', { id: d1 })).value.reviewed, false);

    // A review document that can be exported is marked and left.
    await page.getByTestId(`review-doc-${d2}`).click();
    await waitForDoc(page, d2);
    assert.equal(await page.getByTestId('mark-reviewed').isVisible(), true);
    await page.keyboard.press('Control+Enter');
    await waitForDoc(page, d3);
    const marked = (await j.command('get_document', { id: d2 })).value;
    assert.deepEqual([marked.reviewed, marked.status], [true, 'ready']);

    // Enter in the date selects the base; Enter in the total commits it and opens the next document.
    await page.waitForFunction(() => document.activeElement?.id === 'field-input-invoice_no');
    await page.getByTestId('field-date').focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.id === 'field-input-base');
    const total = page.getByTestId('field-total');
    assert.equal(await total.inputValue(), '1,073.21');
    await total.fill('1073.21');
    await total.press('Enter');
    await waitForDoc(page, d5);
    const committed = (await j.command('get_document', { id: d3 })).value;
    assert.deepEqual([committed.edited, committed.fields.total.value, committed.status], [['total'], '1,073.21', 'ready']);
    assert.equal(await position(page), 'ใบ 5 / 5');
    assert.equal(await page.getByTestId('next-doc').isDisabled(), true);

    // A failed page: its error in the viewer and the notice with the kind and the error.
    assert.equal(await page.getByTestId('doc-image').textContent(), `แสดงภาพไม่ได้: ${pageError}`);
    const notice = page.getByTestId('not-exported');
    assert.equal(await notice.getAttribute('role'), 'status');
    const failed = (await j.command('get_document', { id: d5 })).value;
    assert.ok(failed.kind_label.length > 0);
    assert.equal(await notice.locator('.review-notice__body').textContent(), `${failed.kind_label} — ${pageError}`);
    assert.match(await notice.locator('.review-notice__title').textContent(), /ใบนี้ไม่ถูกส่งออก$/);
    await page.screenshot({ path: process.env.TOLVANE_SHOTS ? `${process.env.TOLVANE_SHOTS}/review-error.png` : undefined });

    // Past the last one: a note, and the screen stays.
    await page.keyboard.press('Control+ArrowDown');
    await page.getByTestId('toast-info').waitFor();
    assert.equal(await page.getByTestId('toast-info').textContent(), 'ใบสุดท้ายแล้ว');
    assert.equal(await current(page), d5);

    // A mark that the backend refuses: the document turned red since it was shown.
    await page.getByTestId(`review-doc-${d2}`).click();
    await waitForDoc(page, d2);
    assert.equal(await page.getByTestId('reviewed-badge').textContent(), 'ตรวจแล้ว');
    await page.getByTestId('unmark-reviewed').click();
    await page.getByTestId('mark-reviewed').waitFor();
    await j.command('set_edit', { id: d2, field: 'vat', value: '9000.00' });
    await page.keyboard.press('Control+Enter');
    await page.getByTestId('toast-error').waitFor();
    assert.equal(await current(page), d2);

    // Narrow windows leave out the shortcut line.
    await page.setViewportSize({ width: 1200, height: 860 });
    assert.equal(await page.locator('.review-top__shortcuts').isVisible(), false);
  });
});

test('Ctrl+Enter straight after a correction decides the mark on the saved document', async () => {
  // Red by its VAT (and so its total), with a doubtful date besides: once both are right, only the yellow date
  // stands.
  await runJourney(invoiceJob([invoicePage(1, ['red', 'review']), invoicePage(2)]), async (j) => {
    const { page } = j;
    const [d1, d2] = await openReview(j);
    await waitForDoc(page, d1);
    await page.getByTestId('field-vat').fill('70.07');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.id === 'field-input-total');
    assert.equal((await j.command('get_document', { id: d1 })).value.status, 'red');

    // The last correction is typed and Ctrl+Enter pressed without leaving the field.
    await page.getByTestId('field-total').fill('1071.07');
    await page.keyboard.press('Control+Enter');
    await waitForDoc(page, d2);
    const saved = (await j.command('get_document', { id: d1 })).value;
    assert.deepEqual([saved.edited, saved.fields.total.value], [['total', 'vat'], '1,071.07']);
    assert.deepEqual([saved.status, saved.exportable, saved.reviewed], ['ready', true, true]);
  });
});

test('a refused edit holds the document until Escape puts the value back; Escape again goes back', async () => {
  await runJourney(mixed, async (j) => {
    const { page } = j;
    const [d1] = await openReview(j, { filter: 'red' });
    await waitForDoc(page, d1);
    const date = page.getByTestId('field-date');
    await date.fill('31/02/2567');
    await date.press('Enter');
    const error = page.locator('#field-err-date');
    await error.waitFor();
    const text = await error.textContent();
    // The backend's own words for the date, as it refuses the same text.
    const refused = await j.command('set_edit', { id: d1, field: 'date', value: '31/02/2567' });
    assert.equal(refused.ok, false);
    assert.equal(text, refused.error.User);

    await page.keyboard.press('Control+ArrowDown');
    await page.getByTestId('review-back').click();
    await page.waitForTimeout(300);
    assert.equal(await current(page), d1);
    assert.equal(await error.textContent(), text);
    assert.deepEqual(await page.evaluate(() => window.__routes), []);

    await date.press('Escape');
    assert.equal(await date.inputValue(), '05/03/2567');
    assert.equal(await error.count(), 0);
    assert.deepEqual(await page.evaluate(() => window.__routes), []);
    await date.press('Escape');
    await page.getByTestId('left-review').waitFor();
    assert.deepEqual(await page.evaluate(() => window.__routes), [
      { type: 'job', jobId: j.seeded.jobs[0].id, filter: 'red' },
    ]);
  });
});

test('flags and fields: a flag selects its field, no flags select the invoice number, the buyer stays locked', async () => {
  await runJourney(mixed, async (j) => {
    const { page } = j;
    const [d1, , d3, d4] = await openReview(j);
    await waitForDoc(page, d1);
    const table = (await j.command('field_flags')).value;
    const detail = (await j.command('get_document', { id: d1 })).value;
    const red = detail.flags.find((flag) => flag.severity === 'red');
    const field = fieldOfFlag(red.code, table);
    assert.ok(field, red.code);
    const flag = page.getByTestId(`flag-${red.code}`);
    assert.equal(await flag.getAttribute('data-open'), 'true');
    await page.getByTestId('field-seller_name').focus();
    await flag.locator('.flag-item__message').click();
    await page.waitForFunction((name) => document.activeElement?.id === `field-input-${name}`, field);
    await page.waitForFunction(
      (name) => document.querySelector(`[data-testid="field-${name}-crop"]`)?.dataset.state === 'ready', field);
    assert.equal(await page.getByTestId(`quad-${field}`).evaluate((p) => getComputedStyle(p).strokeWidth), '3px');

    await page.getByTestId(`review-doc-${d3}`).click();
    await waitForDoc(page, d3);
    await page.waitForFunction(() => document.activeElement?.id === 'field-input-invoice_no');
    assert.equal(await page.locator('.review-noflags').textContent(), 'ไม่มีธง — ตรวจค่ากับภาพแล้วไปใบถัดไป');

    await page.getByTestId(`review-doc-${d4}`).click();
    await waitForDoc(page, d4);
    await page.waitForFunction(() => document.activeElement?.id === 'field-input-buyer_tax_id');
    const buyer = page.getByTestId('field-buyer_tax_id');
    assert.equal(await buyer.getAttribute('readonly'), '');
    assert.equal(await page.getByTestId('edit-buyer').textContent(), 'แก้');
    await page.screenshot({ path: process.env.TOLVANE_SHOTS ? `${process.env.TOLVANE_SHOTS}/review-buyer.png` : undefined });
    await page.getByTestId('edit-buyer').click();
    await page.getByTestId('edit-buyer').waitFor({ state: 'detached' });
    assert.equal(await buyer.getAttribute('readonly'), null);
    assert.equal(await page.getByTestId('field-buyer_branch').getAttribute('readonly'), '');
  });
});

test('page images: each fetched once going back and forth; after seven in a row the first comes again', async () => {
  const pages = Array.from({ length: 8 }, (_, k) => invoicePage(k + 1));
  await runJourney(invoiceJob(pages), async (j) => {
    const { page } = j;
    const fetched = [];
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/cmd/page_image') fetched.push(JSON.parse(request.postData()).id);
    });
    const ids = await openReview(j);
    const count = (id) => fetched.filter((f) => f === id).length;
    await waitForImage(page, ids[0]);
    for (const [key, k] of [['Control+ArrowDown', 1], ['Control+ArrowUp', 0], ['Control+ArrowDown', 1], ['Control+ArrowUp', 0]]) {
      await page.keyboard.press(key);
      await waitForImage(page, ids[k]);
    }
    assert.equal(count(ids[0]), 1, JSON.stringify(fetched));
    assert.equal(count(ids[1]), 1, JSON.stringify(fetched));

    for (let k = 1; k < 7; k++) {
      await page.keyboard.press('Control+ArrowDown');
      await waitForImage(page, ids[k]);
    }
    await page.getByTestId(`review-doc-${ids[0]}`).click();
    await waitForImage(page, ids[0]);
    assert.equal(count(ids[0]), 2, JSON.stringify(fetched));
    // The second page may come again through the look-ahead from the first.
    for (const id of ids.slice(2)) assert.equal(count(id), 1, `${id}: ${JSON.stringify(fetched)}`);
  });
});

test('worker events: the start of a file reloads nothing, a page done reloads once 300 ms later', async () => {
  // No reader loads, so the pool sends nothing of its own (an idle of its start would reload at any time):
  // the only events are the journey's.
  await runJourney({ ...mixed, ocrScript: { load_error: 'ไม่มีในการทดสอบนี้' } }, async (j) => {
    const { page } = j;
    await page.clock.install({ time: new Date('2026-02-01T09:00:00+07:00') });
    // Requests as they leave and answers as they come: an answer may come before a wait for it would start.
    const isLoad = (message) => new URL(message.url()).pathname === '/cmd/list_documents';
    const loads = [];
    const answered = [];
    page.on('request', (request) => isLoad(request) && loads.push(request));
    page.on('response', (response) => isLoad(response) && answered.push(response));
    await openReview(j);
    await page.locator('.review-flags').waitFor();
    // From here only the journey moves the page's time: a running clock could pass the 300 ms by itself.
    await page.clock.pauseAt(new Date('2026-02-01T09:10:00+07:00'));
    assert.equal(loads.length, 1);
    const jobId = j.seeded.jobs[0].id;
    const fileId = j.seeded.jobs[0].files[0].id;
    const worker = (payload) =>
      page.evaluate((detail) => window.dispatchEvent(new CustomEvent('tolvane-event', { detail })), {
        name: 'worker',
        payload,
      });
    await worker({ type: 'file_started', job_id: jobId, file_id: fileId, pages: 2 });
    await page.clock.runFor(1000);
    assert.equal(loads.length, 1);
    await worker({ type: 'page_done', job_id: jobId, file_id: fileId, done: 1, total: 2 });
    await page.clock.runFor(299);
    assert.equal(loads.length, 1);
    await page.clock.runFor(1);
    await until('the reload after page_done', () => answered.length === 2);
    assert.equal(loads.length, 2);
    // Events of another job do nothing; any idle reloads.
    await worker({ type: 'page_done', job_id: jobId + 1000, file_id: fileId, done: 1, total: 2 });
    await page.clock.runFor(1000);
    assert.equal(loads.length, 2);
    await worker({ type: 'idle', job_id: jobId + 1000, file_id: 0 });
    await page.clock.runFor(300);
    await until('the reload after idle', () => answered.length === 3);
    assert.equal(loads.length, 3);
  });
});

test('a confirmation withdrawn: the flag, its field, the document and its list entry are red again', async () => {
  await runJourney(invoiceJob([invoicePage(1, ['red']), invoicePage(2)]), async (j) => {
    const { page } = j;
    const [d1] = await openReview(j);
    await waitForDoc(page, d1);
    const table = (await j.command('field_flags')).value;
    const red = (await j.command('get_document', { id: d1 })).value.flags.find((flag) => flag.severity === 'red');
    const field = fieldOfFlag(red.code, table);
    const flag = page.getByTestId(`flag-${red.code}`);
    const badge = page.locator('.review-top [data-status]');
    const entryIcon = page.getByTestId(`review-doc-${d1}`).locator('[role=img]');
    const fieldIcon = page.getByTestId(`field-row-${field}`).locator('.field-severity');
    // What the user sees of the flag and the document, in one record.
    const seen = async () => ({
      open: await flag.getAttribute('data-open'),
      icon: await flag.locator('.flag-item__icon').getAttribute('aria-label'),
      colour: await flag.evaluate((el) => getComputedStyle(el).color),
      struck: await flag.locator('.flag-item__message').evaluate((el) => getComputedStyle(el).textDecorationLine),
      status: await badge.getAttribute('data-status'),
      badge: await badge.textContent(),
      entry: await entryIcon.getAttribute('aria-label'),
      field: await fieldIcon.count() === 1 ? await fieldIcon.getAttribute('aria-label') : null,
    });
    const asRed = {
      open: 'true', icon: 'ธงแดง', colour: 'rgb(180, 35, 24)', struck: 'none',
      status: 'red', badge: 'ติดแดง', entry: 'ติดแดง', field: 'ธงแดง',
    };
    assert.deepEqual(await seen(), asRed);

    await page.getByTestId(`confirm-${red.code}`).click();
    const unconfirm = page.getByTestId(`unconfirm-${red.code}`);
    await unconfirm.waitFor();
    assert.equal(await unconfirm.getAttribute('title'), 'ยกเลิกการยืนยัน');
    assert.deepEqual(await seen(), {
      open: 'false', icon: 'ธงแดง', colour: 'rgb(97, 100, 108)', struck: 'line-through',
      status: 'ready', badge: 'พร้อม', entry: 'พร้อม', field: null,
    });

    await unconfirm.click();
    const confirm = page.getByTestId(`confirm-${red.code}`);
    await confirm.waitFor();
    assert.equal(await confirm.textContent(), 'ยืนยันว่าถูกต้อง');
    assert.equal(await confirm.isEnabled(), true);
    assert.equal(await unconfirm.count(), 0);
    assert.deepEqual(await seen(), asRed);
    // The list's own reload after the operation agrees.
    await page.getByTestId('review-filter').locator('option[value=red]').filter({ hasText: 'ติดแดง (1)' })
      .waitFor({ state: 'attached' });
    await page.screenshot({ path: process.env.TOLVANE_SHOTS ? `${process.env.TOLVANE_SHOTS}/review-withdrawn.png` : undefined });

    // And so does the backend.
    const stored = (await j.command('get_document', { id: d1 })).value;
    assert.deepEqual([stored.status, stored.exportable], ['red', false]);
    assert.equal(stored.flags.find((f) => f.code === red.code).confirmed, false);
    const row = (await j.command('list_documents', { jobId: j.seeded.jobs[0].id })).value.find((r) => r.id === d1);
    assert.deepEqual([row.status, row.exportable], ['red', false]);
  });
});

test('Ctrl+- zooms the page out a step at a time and Ctrl+0 fits it again, from a field and on the Thai layout', async () => {
  await runJourney(invoiceJob([invoicePage(1)]), async (j) => {
    const { page } = j;
    const [d1] = await openReview(j);
    await waitForImage(page, d1);
    // The keys start from a field, where the screen puts the focus.
    await page.waitForFunction(() => document.activeElement?.id === 'field-input-invoice_no');
    const zoomText = () => page.getByTestId('zoom-level').textContent();
    const shows = (text) =>
      page.waitForFunction((t) => document.querySelector('[data-testid="zoom-level"]').textContent === t, text);
    // The page is 1,000 wide; fit leaves the margins of 16 on each side of the pane.
    const pane = await page.getByTestId('doc-image').evaluate((el) => el.clientWidth);
    const fit = (pane - 32) / 1000;
    const percent = (zoom) => `${Math.round(zoom * 100)}%`;
    assert.equal(await zoomText(), percent(fit));
    // Whether the screen kept each key from the browser, which would zoom the whole page.
    await page.evaluate(() => {
      window.__kept = [];
      window.addEventListener('keydown', (e) => e.ctrlKey && e.key !== 'Control' && window.__kept.push(e.defaultPrevented));
    });

    await page.keyboard.press('Control+-');
    await shows(percent(fit * 0.8));
    await page.keyboard.press('Control+-');
    await shows(percent(fit * 0.64));
    const page1 = await page.locator('.viewer-page').evaluate((el) => el.getBoundingClientRect().width);
    assert.ok(Math.abs(page1 - 1000 * fit * 0.64) < 1, `${page1}`);
    await page.keyboard.press('Control+0');
    await shows(percent(fit));

    // The Thai layout gives "ข" and "จ" on those keys; the keys themselves decide.
    const cdp = await page.context().newCDPSession(page);
    const thaiCtrl = async (key, code, windowsVirtualKeyCode) => {
      for (const type of ['rawKeyDown', 'keyUp']) {
        await cdp.send('Input.dispatchKeyEvent', { type, modifiers: 2, key, code, windowsVirtualKeyCode });
      }
    };
    await thaiCtrl('ข', 'Minus', 189);
    await shows(percent(fit * 0.8));
    await thaiCtrl('จ', 'Digit0', 48);
    await shows(percent(fit));
    assert.deepEqual(await page.evaluate(() => window.__kept), [true, true, true, true, true]);
    assert.equal(await page.evaluate(() => window.visualViewport.scale), 1);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'field-input-invoice_no');
  });
});

test('failures on the review screen: the list, a document, its page and its crops, each where it belongs', async () => {
  await runJourney(invoiceJob([invoicePage(1, ['red']), invoicePage(2), invoicePage(3)]), async (j) => {
    const { page } = j;
    const [d1, d2, d3] = documentIds(j.seeded);
    const jobId = j.seeded.jobs[0].id;
    const setMonth = (month) => changeDatabase(j, 'UPDATE jobs SET month = ?1 WHERE id = ?2', [month, jobId]);
    const reasonOf = (answer) => {
      assert.equal(answer.ok, false, JSON.stringify(answer));
      return answer.error.User ?? answer.error.Internal;
    };
    const imageAnswers = [];
    page.on('response', async (response) => {
      if (new URL(response.url()).pathname !== '/cmd/page_image') return;
      imageAnswers.push({ id: JSON.parse(response.request().postData()).id, ok: (await response.json()).ok });
    });
    const answeredImage = (id, ok) => until(`the page image of ${id}`, () => imageAnswers.some((a) => a.id === id && a.ok === ok));
    // The third page's file is gone from the disk.
    await unlink(path.join(j.dir, 'page3.png'));

    await openReview(j);
    await waitForImage(page, d1);
    await page.waitForFunction(() => document.querySelectorAll('.review-doc').length === 3);
    assert.deepEqual(await listed(page), [d1, d2, d3]);
    await answeredImage(d2, true);
    const options = () => page.getByTestId('review-filter').locator('option').allTextContents();
    const optionsBefore = await options();
    assert.deepEqual(optionsBefore.slice(0, 4), ['ทั้งหมด (3)', 'ติดแดง (1)', 'ต้องดู (0)', 'พร้อม (2)']);

    // A stored month the program cannot read: the list fails to load when the filter changes.
    await setMonth('2024-13');
    const listReason = reasonOf(await j.command('list_documents', { jobId }));
    await page.getByTestId('review-filter').selectOption('ready');
    assert.equal(await toastText(page, 'error', listReason), listReason);
    await page.screenshot({ path: process.env.TOLVANE_SHOTS ? `${process.env.TOLVANE_SHOTS}/review-list-failed.png` : undefined });
    // The list stays, and the shown document keeps its place in it.
    assert.deepEqual(await listed(page), [d1, d2, d3]);
    assert.deepEqual(await options(), optionsBefore);
    assert.equal(await position(page), 'ใบ 1 / 3');
    assert.equal(await page.getByTestId('next-doc').isEnabled(), true);

    // A document that fails to load: its text in the side pane, its page as far as it came.
    const detailReason = reasonOf(await j.command('get_document', { id: d2 }));
    await page.getByTestId(`review-doc-${d2}`).click();
    const side = page.locator('.review-side');
    await side.locator('.empty-state-title').filter({ hasText: detailReason }).waitFor();
    assert.equal(await side.locator('.empty-state-title').textContent(), detailReason);
    await waitForImage(page, d2);
    assert.equal(await page.locator('.review-top__doc').count(), 0);
    assert.equal(await position(page), 'ใบ 2 / 3');
    await page.screenshot({ path: process.env.TOLVANE_SHOTS ? `${process.env.TOLVANE_SHOTS}/review-no-detail.png` : undefined });

    // Mended, the document shows; the look-ahead at the missing page fails without a word.
    await setMonth('2024-03');
    await page.keyboard.press('Control+ArrowUp');
    await waitForDoc(page, d1);
    await page.keyboard.press('Control+ArrowDown');
    await waitForDoc(page, d2);
    await answeredImage(d3, false);

    // The missing page: the viewer says why, and the crops have no place to show.
    await page.keyboard.press('Control+ArrowDown');
    await waitForDoc(page, d3);
    const viewer = page.getByTestId('doc-image');
    await viewer.filter({ hasText: 'แสดงภาพไม่ได้' }).waitFor();
    // Asked again on the visit: the failed look-ahead left nothing behind.
    await until('a second request for the page', () => imageAnswers.filter((a) => a.id === d3).length === 2);
    const imageReason = reasonOf(await j.command('page_image', { id: d3, maxWidth: 1600 }));
    assert.equal(imageReason, 'ไม่พบไฟล์ต้นฉบับ — อาจถูกย้ายหรือลบ (วางไฟล์กลับที่เดิมแล้วเปิดใหม่)');
    assert.equal(await viewer.textContent(), `แสดงภาพไม่ได้: ${imageReason}`);
    assert.equal(await page.locator('.viewer-image').count(), 0);
    assert.equal(reasonOf(await j.command('field_crop', { id: d3, field: 'invoice_no' })), imageReason);
    const crop = page.getByTestId('field-invoice_no-crop');
    await page.waitForFunction(() => document.querySelector('[data-testid="field-invoice_no-crop"]')?.dataset.state === 'none');
    assert.equal(await crop.textContent(), 'ไม่พบตำแหน่งในภาพ');
    await page.getByTestId('field-date').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="field-date-crop"]')?.dataset.state === 'none');
    assert.equal(await page.getByTestId('field-date-crop').textContent(), 'ไม่พบตำแหน่งในภาพ');
    // The fields themselves stand; the only toast is the list's.
    assert.equal(await page.getByTestId('field-invoice_no').inputValue(), 'INV-2567-003');
    assert.equal(await page.locator('.toast').count(), 1);
    await page.screenshot({ path: process.env.TOLVANE_SHOTS ? `${process.env.TOLVANE_SHOTS}/review-page-missing.png` : undefined });
  });
});

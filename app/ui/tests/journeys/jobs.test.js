// The jobs screen and the new-job dialog as a person uses them, against the real backend over the test
// transport: the first job, a duplicate, picking an existing client, search, deletion, keys and dates.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { client, oneJobSeed, pages } from '../support/job-pages.js';
import { blankPdf, changeDatabase, runJourney } from '../support/journey.js';

const siam = { name: 'Siam Paper Co', taxId: '0105561234560', branch: '00000' };
const beta = { name: 'บริษัท เบต้า จำกัด', taxId: '3100101234566', branch: '00001' };
const gamma = { name: 'Gamma Trading', taxId: '0994000165510', branch: '00000' };
const validTaxId = '0105555000005';
const shots = process.env.TOLVANE_SHOTS_DIR;

// Every command the page sends, in order, with its arguments.
function commandLog(page) {
  const log = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.pathname.startsWith('/cmd/')) {
      log.push({ name: url.pathname.slice('/cmd/'.length), args: JSON.parse(request.postData() ?? '{}') });
    }
  });
  return {
    names: () => log.map((entry) => entry.name),
    count: (name) => log.filter((entry) => entry.name === name).length,
  };
}

// Screenshots for a person to look at, when the run asks for them.
async function shot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

async function openJobs(j) {
  await j.page.goto(j.url);
  await j.page.locator('[data-screen="jobs"]').waitFor();
}

const dialog = (page) => page.getByTestId('new-job-dialog');
const searchBox = (page) => page.getByRole('searchbox', { name: 'ค้นชื่อบริษัท / เลขผู้เสียภาษี' });
const focusedTestId = (page) => page.evaluate(() => document.activeElement?.getAttribute('data-testid') ?? null);

// The errors shown in the dialog, by the text of each.
const dialogAlerts = (page) => dialog(page).getByRole('alert').allInnerTexts();

test('first job: the guide, the checks of a new client, creating, and the new row', async () => {
  await runJourney({}, async (j) => {
    const { page } = j;
    // Early April 2025, so that the default tax month is March 2025.
    await page.clock.setFixedTime(new Date('2025-04-10T10:00:00+07:00'));
    const log = commandLog(page);
    await openJobs(j);

    const howto = page.getByTestId('jobs-howto');
    await howto.waitFor();
    assert.deepEqual(await howto.locator('li > span:first-child').allInnerTexts(), ['1', '2', '3', '4']);
    assert.deepEqual(await howto.locator('li > span:last-child').allInnerTexts(), [
      'สร้างงาน — เลือกบริษัทผู้ซื้อ + เดือนภาษี',
      'ลากไฟล์ / โฟลเดอร์ใบกำกับ (PDF, JPG, PNG) มาวาง — อ่านบนเครื่องนี้',
      'ตรวจใบที่ติดธงแดง / เหลือง เทียบกับภาพ แล้วแก้หรือยืนยัน',
      'ส่งออก Excel → นำเข้า Quillon (หรือ Express ผ่าน Tallyport)',
    ]);
    assert.equal(await searchBox(page).count(), 0);
    await shot(page, 'jobs-empty');

    await page.getByRole('button', { name: 'สร้างงานแรก' }).click();
    await dialog(page).waitFor();
    assert.equal(await page.locator('#new-job-dialog-title').innerText(), 'สร้างงานใหม่');
    const newTab = page.getByTestId('client-mode-new');
    await page.waitForFunction(() => document.activeElement?.dataset.testid === 'client-new-name');
    assert.equal(await newTab.getAttribute('aria-selected'), 'true');

    await page.keyboard.type('  บริษัท แรก จำกัด ');
    const taxId = page.getByTestId('client-new-taxid');
    await taxId.pressSequentially(validTaxId.slice(0, 12));
    await dialog(page).getByText('12 / 13', { exact: true }).waitFor();
    await page.getByTestId('job-create').click();
    await dialog(page).getByText('เลขไม่ถูกต้อง (ตรวจหลักสุดท้ายไม่ผ่าน)', { exact: true }).waitFor();
    assert.equal(await taxId.getAttribute('aria-invalid'), 'true');

    // The 13th digit completes a valid id; a 14th cannot be typed; a pasted id keeps its first 13 digits.
    await taxId.press('End');
    await taxId.pressSequentially(validTaxId.slice(12) + '7');
    assert.equal(await taxId.inputValue(), validTaxId);
    await dialog(page).getByText('เลขถูกต้อง', { exact: true }).waitFor();
    await taxId.fill('0-1055-55000-00-5 99');
    assert.equal(await taxId.inputValue(), validTaxId);

    const branch = page.getByTestId('client-new-branch');
    await branch.fill('123');
    await shot(page, 'new-job-branch-typed');
    await page.getByTestId('job-create').click();
    await dialog(page).getByText('รหัสสาขาต้องเป็นตัวเลข 5 หลัก', { exact: true }).waitFor();
    assert.equal(log.count('upsert_client') + log.count('create_job'), 0);
    await shot(page, 'new-job-errors');

    await branch.fill('00000');
    assert.equal(await page.getByTestId('job-month').inputValue(), '2025-03');
    await page.getByTestId('job-create').click();
    await page.getByTestId('toast-success').filter({ hasText: 'สร้างงานแล้ว' }).waitFor();
    const jobScreen = page.locator('[data-screen="job"]');
    await jobScreen.waitFor();
    const jobId = Number(await jobScreen.getAttribute('data-job-id'));
    assert.ok(jobId > 0);
    assert.deepEqual(
      log.names().filter((name) => name === 'upsert_client' || name === 'create_job'),
      ['upsert_client', 'create_job'],
    );

    await page.getByTestId('crumb-jobs').click();
    const row = page.getByTestId(`job-row-${jobId}`);
    await row.waitFor();
    const cells = await row.locator('td').allInnerTexts();
    assert.deepEqual(cells.slice(0, 8), ['บริษัท แรก จำกัด', validTaxId, 'มี.ค. 2568', '0', '0', '0', '0', '—']);
    // The zero counts of review and ready are grey figures, not badges.
    assert.equal(await row.locator('.count-badge').count(), 0);
    const zeroColour = await row.locator('td').nth(5).locator('span').evaluate((el) => getComputedStyle(el).color);
    assert.notEqual(zeroColour, await row.locator('td').first().evaluate((el) => getComputedStyle(el).color));
    assert.equal(
      await page.getByTestId(`delete-job-${jobId}`).getAttribute('aria-label'),
      'ลบงาน บริษัท แรก จำกัด มี.ค. 2568',
    );
    await shot(page, 'jobs-one-row');
  });
});

test('duplicate job: the backend refusal stands under the month and the dialog keeps what was typed', async () => {
  await runJourney({ seed: { clients: [siam], jobs: [{ client: 0, month: '2025-03' }] } }, async (j) => {
    const { page } = j;
    await openJobs(j);
    await page.getByTestId(`job-row-${j.seeded.jobs[0].id}`).waitFor();
    await page.getByTestId('new-job').click();
    await page.getByTestId('client-search').waitFor();

    // The same client entered again as a new one: saving it keeps its id, and the job for March exists.
    await page.getByTestId('client-mode-new').click();
    await page.waitForFunction(() => document.activeElement?.dataset.testid === 'client-new-name');
    await page.keyboard.type(siam.name);
    await page.getByTestId('client-new-taxid').fill(siam.taxId);
    await page.getByTestId('job-month').selectOption('2025-03');
    await page.getByTestId('client-new-taxid').press('Enter');

    const monthField = page.getByTestId('job-month').locator('..');
    await monthField.getByRole('alert').filter({ hasText: 'มีงานของบริษัทนี้เดือนนี้แล้ว' }).waitFor();
    assert.deepEqual(await dialogAlerts(page), ['มีงานของบริษัทนี้เดือนนี้แล้ว']);
    assert.equal(await page.getByTestId('client-new-name').inputValue(), siam.name);
    assert.equal(await page.getByTestId('client-new-taxid').inputValue(), siam.taxId);
    assert.equal(await page.getByTestId('client-new-branch').inputValue(), siam.branch);
    assert.equal(await page.getByTestId('job-month').inputValue(), '2025-03');
    assert.equal(await page.getByTestId('job-create').isEnabled(), true);
    await shot(page, 'new-job-duplicate');

    // Another month goes through, for the same client.
    await page.getByTestId('job-month').selectOption('2025-02');
    assert.deepEqual(await dialogAlerts(page), []);
    await page.getByTestId('job-create').click();
    await page.locator('[data-screen="job"]').waitFor();
    const listed = await j.command('list_jobs');
    assert.deepEqual(
      listed.value.map((job) => [job.client_id, job.month]),
      [[j.seeded.clients[0], '2025-03'], [j.seeded.clients[0], '2025-02']],
    );
  });
});

test('existing clients: search and arrow keys, a double click creates once, a failed list falls back', async () => {
  const seed = { clients: [siam, beta, gamma] };
  await runJourney({ seed }, async (j) => {
    const { page } = j;
    const log = commandLog(page);
    await openJobs(j);
    await page.getByRole('button', { name: 'สร้างงานแรก' }).click();
    await page.waitForFunction(() => document.activeElement?.dataset.testid === 'client-search');
    assert.equal(await page.getByTestId('client-mode-existing').getAttribute('aria-selected'), 'true');
    await shot(page, 'new-job-existing');

    // Submitting with nobody chosen asks for a client.
    await page.keyboard.press('Enter');
    await dialog(page).getByText('เลือกบริษัท', { exact: true }).waitFor();

    await page.keyboard.type('trad');
    const [siamId, betaId, gammaId] = j.seeded.clients;
    assert.equal(await page.locator('[data-client]').count(), 1);
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedTestId(page), `client-${gammaId}`);
    assert.equal(await page.getByTestId(`client-${gammaId}`).isChecked(), true);

    // Arrow keys step through the listed clients and stop at the ends.
    await page.getByTestId('client-search').fill('');
    await page.getByTestId('client-search').press('ArrowDown');
    const order = await page.locator('[data-client]').evaluateAll((els) => els.map((el) => Number(el.dataset.client)));
    assert.deepEqual(order, [gammaId, siamId, betaId]); // the backend orders by name
    assert.equal(await focusedTestId(page), `client-${gammaId}`);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedTestId(page), `client-${betaId}`);
    await page.keyboard.press('ArrowUp');
    assert.equal(await focusedTestId(page), `client-${siamId}`);
    assert.equal(await page.getByTestId(`client-${siamId}`).isChecked(), true);
    assert.equal(await page.locator('[data-client]:checked').count(), 1);
    await page.getByTestId('client-search').fill('ไม่มีชื่อนี้');
    await dialog(page).getByText('ไม่พบบริษัท', { exact: true }).waitFor();
    await page.getByTestId('client-search').fill('');

    await page.getByTestId(`client-${betaId}`).dblclick();
    const jobScreen = page.locator('[data-screen="job"]');
    await jobScreen.waitFor();
    assert.equal(log.count('create_job'), 1);
    assert.equal(log.count('upsert_client'), 0);
    const listed = await j.command('list_jobs');
    assert.equal(listed.value.length, 1);
    assert.equal(listed.value[0].client_id, betaId);
    assert.equal(Number(await jobScreen.getAttribute('data-job-id')), listed.value[0].id);

    // The client list fails: the dialog offers a new client and says why in its footer.
    await page.route('**/cmd/list_clients*', (route) =>
      route.fulfill({
        status: 200,
        contentType: 'application/json',
        body: JSON.stringify({ ok: false, error: { Internal: 'database is locked' } }),
      }),
    );
    await page.getByTestId('crumb-jobs').click();
    await page.keyboard.press('Control+n');
    await page.waitForFunction(() => document.activeElement?.dataset.testid === 'client-new-name');
    assert.equal(await page.getByTestId('client-mode-new').getAttribute('aria-selected'), 'true');
    const footerAlert = dialog(page).locator('.modal-foot').getByRole('alert');
    assert.equal(await footerAlert.innerText(), 'database is locked');
    await page.getByTestId('client-mode-existing').click();
    await dialog(page).getByText('ยังไม่มีบริษัท — เพิ่มบริษัทใหม่', { exact: true }).waitFor();
    assert.equal(await footerAlert.count(), 0); // choosing a tab clears the errors
  });
});

test('search and delete: by tax id and by name, no match, a delete and a refused delete', async () => {
  const seed = {
    clients: [siam, beta],
    jobs: [
      { client: 0, month: '2025-03' },
      { client: 1, month: '2025-03' },
      { client: 1, month: '2025-02' },
    ],
  };
  await runJourney({ seed }, async (j) => {
    const { page } = j;
    const [siamJob, betaMarch, betaFeb] = j.seeded.jobs.map((job) => job.id);
    const rowIds = () =>
      page.locator('[data-job-row]').evaluateAll((rows) => rows.map((r) => Number(r.dataset.testid.slice(8))));
    await openJobs(j);
    await page.getByTestId(`job-row-${siamJob}`).waitFor();
    assert.deepEqual(await rowIds(), [siamJob, betaMarch, betaFeb]);

    const cases = [
      ['01-05', [siamJob]],
      ['PAPER', [siamJob]],
      ['เบต้า', [betaMarch, betaFeb]],
      ['', [siamJob, betaMarch, betaFeb]],
    ];
    for (const [query, ids] of cases) {
      await searchBox(page).fill(query);
      assert.deepEqual(await rowIds(), ids, query);
    }

    await searchBox(page).fill('ไม่มีงานนี้');
    const none = page.getByTestId('jobs-table').locator('tbody td');
    assert.deepEqual(await none.allInnerTexts(), ['ไม่พบงานที่ตรงกับคำค้น']);
    assert.equal(await none.getAttribute('colspan'), '9');
    assert.equal(await page.getByTestId('jobs-table').locator('thead th').count(), 9);
    await shot(page, 'jobs-no-match');
    await searchBox(page).fill('');

    // The delete button opens the confirmation, not the job.
    await page.getByTestId(`delete-job-${betaFeb}`).click();
    const confirm = page.getByTestId('confirm-dialog');
    await confirm.waitFor();
    assert.equal(await page.locator('[data-screen="jobs"]').count(), 1);
    assert.equal(await page.locator('#confirm-dialog-title').innerText(), 'ลบงานนี้?');
    assert.match(await confirm.innerText(), /บริษัท เบต้า จำกัด · ก\.พ\. 2568/);
    await shot(page, 'jobs-confirm-delete');
    await page.getByTestId('confirm-ok').click();
    await page.getByTestId('toast-success').filter({ hasText: 'ลบงานแล้ว' }).waitFor();
    await page.getByTestId(`job-row-${betaFeb}`).waitFor({ state: 'detached' });
    assert.equal(await confirm.isVisible(), false);
    assert.deepEqual(await rowIds(), [siamJob, betaMarch]);

    // A refused delete keeps the confirmation open with the refusal in an error toast.
    await page.route('**/cmd/delete_job*', (route) =>
      route.fulfill({
        status: 200,
        contentType: 'application/json',
        body: JSON.stringify({ ok: false, error: { User: 'ลบงานไม่สำเร็จ' } }),
      }),
    );
    await page.getByTestId(`delete-job-${siamJob}`).focus();
    await page.keyboard.press('Enter');
    await confirm.waitFor();
    assert.equal(await page.locator('[data-screen="jobs"]').count(), 1);
    await page.getByTestId('confirm-ok').click();
    await page.getByTestId('toast-error').filter({ hasText: 'ลบงานไม่สำเร็จ' }).waitFor();
    assert.equal(await confirm.isVisible(), true);
    assert.equal(await page.getByTestId('confirm-ok').isEnabled(), true);
    await shot(page, 'jobs-delete-refused');
    await page.getByRole('button', { name: 'ยกเลิก' }).click();
    assert.deepEqual(await rowIds(), [siamJob, betaMarch]);
  });
});

test('keys and dates: rows by arrow keys, Ctrl+N on any layout but not over a dialog, 1 January', async () => {
  const seed = {
    clients: [siam, beta],
    jobs: [
      { client: 0, month: '2024-11' },
      { client: 1, month: '2024-11' },
    ],
  };
  await runJourney({ seed }, async (j) => {
    const { page } = j;
    await page.clock.setFixedTime(new Date('2025-01-01T09:00:00+07:00'));
    const [first, second] = j.seeded.jobs.map((job) => job.id);
    await openJobs(j);
    await page.getByTestId(`job-row-${first}`).focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedTestId(page), `job-row-${second}`);
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedTestId(page), `job-row-${second}`);
    await page.keyboard.press('ArrowUp');
    assert.equal(await focusedTestId(page), `job-row-${first}`);
    await page.keyboard.press('Enter');
    const jobScreen = page.locator('[data-screen="job"]');
    await jobScreen.waitFor();
    assert.equal(Number(await jobScreen.getAttribute('data-job-id')), first);
    await page.getByTestId('crumb-jobs').click();

    // Ctrl+N from the search box.
    await searchBox(page).click();
    await page.keyboard.press('Control+n');
    await dialog(page).waitFor();
    await page.waitForFunction(() => document.activeElement?.dataset.testid === 'client-search');
    const month = page.getByTestId('job-month');
    assert.equal(await month.inputValue(), '2024-12');
    assert.equal(await month.locator('option:checked').evaluate((o) => o.parentElement.label), '2567');
    assert.equal(await month.locator('option').first().getAttribute('value'), '2025-02');

    // Over an open dialog Ctrl+N does nothing: what was typed stays.
    await page.keyboard.type('siam');
    await page.keyboard.press('Control+n');
    assert.equal(await page.getByTestId('client-search').inputValue(), 'siam');
    // In a search box the first Escape empties it; the next one closes the dialog.
    await page.keyboard.press('Escape');
    assert.equal(await page.getByTestId('client-search').inputValue(), '');
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'hidden' });

    // The Thai layout: the N key gives "ื"; the key's code decides.
    const cdp = await page.context().newCDPSession(page);
    const thaiCtrlN = async () => {
      for (const type of ['rawKeyDown', 'keyUp']) {
        await cdp.send('Input.dispatchKeyEvent', {
          type,
          modifiers: 2,
          key: 'ื',
          code: 'KeyN',
          windowsVirtualKeyCode: 78,
        });
      }
    };
    await thaiCtrlN();
    await dialog(page).waitFor();
    // A Ctrl+N right after the Escape that closed the dialog, before the next frame is drawn, opens it again.
    await page.keyboard.press('Escape');
    await thaiCtrlN();
    await dialog(page).waitFor();
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'hidden' });

    // Over the delete confirmation too.
    await page.getByTestId(`delete-job-${second}`).click();
    await page.getByTestId('confirm-dialog').waitFor();
    await page.keyboard.press('Control+n');
    await thaiCtrlN();
    assert.equal(await dialog(page).isVisible(), false);
    assert.equal(await page.getByTestId('confirm-dialog').isVisible(), true);
  });
});

test('the jobs fail to load (a table gone), then the job\'s documents (a stored month the program cannot read); ลองใหม่ loads them once mended', async () => {
  const seed = oneJobSeed([{ path: 'one.pdf', status: 'done', pages: [pages.ready()] }]);
  await runJourney({ seed, files: { 'one.pdf': blankPdf(1, 1) } }, async (j) => {
    const { page } = j;
    const jobId = j.seeded.jobs[0].id;
    const setMonth = (month) => changeDatabase(j, 'UPDATE jobs SET month = ?1 WHERE id = ?2', [month, jobId]);
    const answered = (name) => page.waitForResponse((response) => new URL(response.url()).pathname === `/cmd/${name}`);
    // A job with a month that is no calendar month is still listed; the list itself fails when a table it
    // reads is gone, as when another program has damaged the file.
    const hideFiles = () => changeDatabase(j, 'ALTER TABLE files RENAME TO files_away');
    const restoreFiles = () => changeDatabase(j, 'ALTER TABLE files_away RENAME TO files');
    const retry = page.getByRole('button', { name: 'ลองใหม่', exact: true });
    await hideFiles();

    // The jobs screen: the backend's own text, the retry button, and nothing else in the panel.
    await openJobs(j);
    const refused = await j.command('list_jobs');
    assert.equal(refused.ok, false);
    const reason = refused.error.Internal ?? refused.error.User;
    assert.ok(reason.length > 0, JSON.stringify(refused));
    const jobsPanel = page.locator('.jobs-panel');
    await jobsPanel.locator('.empty-state-title').filter({ hasText: reason }).waitFor();
    assert.equal(await jobsPanel.locator('.empty-state-title').textContent(), reason);
    assert.equal(await jobsPanel.locator('.empty-state-icon svg').count(), 1);
    assert.equal(await retry.isEnabled(), true);
    assert.equal(await page.getByTestId('jobs-table').count(), 0);
    assert.equal(await page.getByTestId('jobs-howto').count(), 0);
    assert.equal(await searchBox(page).count(), 0);
    await shot(page, 'jobs-load-error');

    // Again while the fault is still there: the same failure.
    const again = answered('list_jobs');
    await retry.click();
    await again;
    await jobsPanel.locator('.empty-state-title').filter({ hasText: reason }).waitFor();

    await restoreFiles();
    await retry.click();
    const row = page.getByTestId(`job-row-${jobId}`);
    await row.waitFor();
    assert.deepEqual((await row.locator('td').allInnerTexts()).slice(0, 3), [client.name, client.taxId, 'มี.ค. 2567']);
    assert.equal(await retry.count(), 0);

    // The job screen, opened while its month cannot be read: the jobs still list it, its documents fail.
    await setMonth('2024-13');
    const listed = await j.command('list_jobs');
    assert.equal(listed.ok, true, JSON.stringify(listed));
    await row.click();
    await page.getByTestId('drop-zone').waitFor();
    const docsRefused = await j.command('list_documents', { jobId });
    assert.equal(docsRefused.ok, false);
    const docsReason = docsRefused.error.Internal ?? docsRefused.error.User;
    const docPanel = page.locator('.doc-panel');
    await docPanel.locator('.empty-state-title').filter({ hasText: docsReason }).waitFor();
    assert.equal(await docPanel.locator('.empty-state-title').textContent(), docsReason);
    // The job's own line comes from the jobs list, which shows the month as stored.
    assert.equal(await page.locator('.job-title__month').textContent(), '2024-13');
    assert.equal(await page.getByTestId('doc-list').count(), 0);
    await shot(page, 'job-load-error');

    await setMonth('2024-03');
    await docPanel.getByRole('button', { name: 'ลองใหม่', exact: true }).click();
    const docRow = page.getByTestId(`doc-row-${j.seeded.jobs[0].files[0].documents[0]}`);
    await docRow.waitFor();
    assert.match(await docRow.textContent(), /one\.pdf/);
    assert.equal(await docPanel.locator('.empty-state').count(), 0);
    const countAll = page.getByTestId('filter-all').locator('.filter-btn__count');
    assert.equal(await countAll.textContent(), '1');

    // A later load that fails, here after a file dropped again: the filters and the drop zone stay as they were.
    await setMonth('2024-13');
    await j.drag('drop', [path.join(j.dir, 'one.pdf')]);
    await page.getByTestId('toast-info').filter({ hasText: 'เพิ่ม 0 ไฟล์ · ซ้ำ 1' }).waitFor();
    await docPanel.locator('.empty-state-title').filter({ hasText: docsReason }).waitFor();
    assert.equal(await page.getByTestId('doc-list').count(), 0);
    assert.equal(await countAll.textContent(), '1');
    assert.equal(await page.locator('.drop-zone--row').count(), 1);
    await setMonth('2024-03');
    await docPanel.getByRole('button', { name: 'ลองใหม่', exact: true }).click();
    await docRow.waitFor();
  });
});

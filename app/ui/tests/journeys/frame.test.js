// The frame around every screen, against the real backend over the test transport: the OCR pill and banner
// with and without the inference runtime, an OCR answer held back or failed, the way back to the jobs, the
// theme as the browser computes it, the two Sarabun faces, and reduced motion.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { runJourney } from '../support/journey.js';

const shots = process.env.TOLVANE_SHOTS_DIR;
const banner = 'โปรแกรมอ่านเอกสาร (OCR) ใช้งานไม่ได้ — ';
const hint = 'ยังสร้างงาน / เพิ่มไฟล์ได้ (ไฟล์จะรอในคิว) แต่จะยังไม่ถูกอ่านจนกว่าจะติดตั้งโปรแกรมใหม่ให้ครบ';
const client = { name: 'บริษัท กรอบ จำกัด', taxId: '0105555000005', branch: '00000' };
const oneJob = { clients: [client], jobs: [{ client: 0, month: '2025-03' }] };

async function shot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

async function openJobs(j) {
  await j.page.goto(j.url);
  await j.page.locator('[data-screen="jobs"]').waitFor();
}

const pill = (page) => page.getByTestId('ocr-status');
const ocrDown = (page) => page.getByTestId('ocr-down');

// The OCR pill once it no longer says that it is checking.
async function settledPill(page) {
  await page.waitForFunction(
    () => !document.querySelector('[data-testid=ocr-status]')?.textContent.includes('กำลังตรวจ'),
  );
  return pill(page).innerText();
}

test('without the inference runtime the pill and the banner say why, and the version is the backend\'s', async () => {
  const missing = (dir) => path.join(dir, 'missing-onnxruntime.so');
  await runJourney({ env: (dir) => ({ TOLVANE_ORT_DYLIB: missing(dir) }) }, async (j) => {
    const { page } = j;
    await openJobs(j);
    assert.equal(await settledPill(page), 'OCR ใช้งานไม่ได้');
    await ocrDown(page).waitFor();
    assert.equal(await ocrDown(page).getAttribute('role'), 'alert');
    const reason = `model: ไม่พบไฟล์ onnxruntime ที่ ${missing(j.dir)} — ติดตั้งโปรแกรมใหม่`;
    assert.deepEqual(await ocrDown(page).locator(':scope > div').allInnerTexts(), [banner + reason, hint]);
    // The banner shows the backend's own reason.
    assert.deepEqual(await j.command('ocr_status'), { ok: true, value: { ready: false, error: reason } });
    const look = await ocrDown(page).evaluate((el) => {
      const [title, under] = el.children;
      const style = getComputedStyle(el);
      return {
        background: style.backgroundColor,
        colour: style.color,
        titleWeight: getComputedStyle(title).fontWeight,
        hintColour: getComputedStyle(under).color,
      };
    });
    assert.deepEqual(look, {
      background: 'rgb(254, 243, 242)',
      colour: 'rgb(180, 35, 24)',
      titleWeight: '600',
      hintColour: 'rgb(35, 34, 43)',
    });
    // The octagon in its red.
    assert.equal(await pill(page).locator('svg').evaluate((icon) => getComputedStyle(icon).color), 'rgb(253, 162, 155)');

    const version = await page.locator('.app-header__version').innerText();
    const { value: appVersion } = await j.command('app_version');
    assert.equal(version, `เวอร์ชัน ${appVersion}`);
    assert.equal(version, 'เวอร์ชัน 0.2.1');
    await shot(page, 'frame-ocr-down');
  });
});

test('with the inference runtime the pill says ready and no banner stands', async () => {
  await runJourney({}, async (j) => {
    const { page } = j;
    await openJobs(j);
    assert.equal(await settledPill(page), 'OCR พร้อม');
    assert.equal(await pill(page).locator('svg').evaluate((icon) => getComputedStyle(icon).color), 'rgb(110, 231, 168)');
    assert.equal(await ocrDown(page).count(), 0);
    await shot(page, 'frame-ocr-ready');
  });
});

test('while ocr_status is awaited the pill is checking; a failed one shows the OCR down for no known reason', async () => {
  // How each failure reaches the page: a refusal with a text of its own, or no answer at all.
  const failures = [
    ['a refusal', (route) => route.fulfill({ contentType: 'application/json', body: '{"ok":false,"error":{"User":"x"}}' })],
    ['a broken connection', (route) => route.abort('connectionfailed')],
  ];
  for (const [what, fail] of failures) {
    await runJourney({}, async (j) => {
      const { page } = j;
      let release;
      const held = new Promise((resolve) => {
        release = resolve;
      });
      let asked = 0;
      await page.route('**/cmd/ocr_status*', async (route) => {
        asked += 1;
        await held;
        await fail(route);
      });
      await openJobs(j);
      await pill(page).waitFor();
      assert.equal(await pill(page).innerText(), 'กำลังตรวจ OCR…', what);
      assert.equal(await pill(page).getByRole('img', { name: 'กำลังโหลด…' }).count(), 1, what);
      assert.equal(await ocrDown(page).count(), 0, what);
      if (what === 'a refusal') await shot(page, 'frame-ocr-checking');

      release();
      await ocrDown(page).waitFor();
      assert.equal(await pill(page).innerText(), 'OCR ใช้งานไม่ได้', what);
      assert.deepEqual(await ocrDown(page).locator(':scope > div').allInnerTexts(), [banner + 'ไม่ทราบสาเหตุ', hint], what);
      assert.equal(asked, 1, 'the status is asked once, never again by itself');
      j.claim('console', (text) => text.includes('net::ERR_CONNECTION_FAILED'));
    });
  }
});

test('the brand and the first crumb both lead back to the jobs', async () => {
  await runJourney({ seed: oneJob, ocrScript: {} }, async (j) => {
    const { page } = j;
    const jobId = j.seeded.jobs[0].id;
    const crumbs = page.getByRole('navigation', { name: 'breadcrumb' });
    await openJobs(j);
    assert.equal(await page.getByTestId('brand').innerText(), 'Tolvane');
    assert.equal(await page.locator('.app-header__gold').innerText(), 'vane');
    assert.deepEqual(await crumbs.innerText(), 'งานทั้งหมด');

    for (const way of ['brand', 'crumb-jobs']) {
      await page.getByTestId(`job-row-${jobId}`).click();
      await page.locator('[data-screen="job"]').waitFor();
      await crumbs.getByText('บริษัท กรอบ จำกัด · มี.ค. 2568', { exact: true }).waitFor();
      assert.equal(await crumbs.locator('svg').count(), 1, 'a chevron before the crumb');
      await page.getByTestId(way).click();
      await page.locator('[data-screen="jobs"]').waitFor();
      assert.equal(await crumbs.innerText(), 'งานทั้งหมด', way);
    }
    assert.equal(await page.getByTestId('crumb-jobs').innerText(), 'งานทั้งหมด');
  });
});

test('the theme: canvas and Sarabun on the body, the focus ring, both faces loaded', async () => {
  await runJourney({}, async (j) => {
    const { page } = j;
    await openJobs(j);
    const body = await page.evaluate(() => {
      const style = getComputedStyle(document.body);
      return { background: style.backgroundColor, font: style.fontFamily, size: style.fontSize, colour: style.color };
    });
    assert.equal(body.background, 'rgb(244, 245, 248)');
    assert.match(body.font, /^"?Sarabun"?,/);
    assert.equal(body.size, '14px');
    assert.equal(body.colour, 'rgb(35, 34, 43)');
    const header = await page.locator('.app-header').evaluate((el) => {
      const style = getComputedStyle(el);
      return { background: style.backgroundColor, height: el.getBoundingClientRect().height };
    });
    assert.deepEqual(header, { background: 'rgb(26, 57, 90)', height: 44 });

    // Focus by the keyboard: the first stop is the brand.
    await page.keyboard.press('Tab');
    const ring = await page.evaluate(() => {
      const focused = document.activeElement;
      const style = getComputedStyle(focused);
      return {
        testid: focused.dataset.testid,
        style: style.outlineStyle,
        width: style.outlineWidth,
        colour: style.outlineColor,
        offset: style.outlineOffset,
      };
    });
    assert.deepEqual(ring, { testid: 'brand', style: 'solid', width: '2px', colour: 'rgb(31, 111, 178)', offset: '2px' });

    // Regular text and the semi-bold brand each load their own face.
    await page.waitForFunction(async () => {
      await document.fonts.ready;
      const loaded = [...document.fonts].filter((face) => face.status === 'loaded');
      return loaded.filter((face) => face.family.replaceAll('"', '') === 'Sarabun').length === 2;
    });
    const faces = await page.evaluate(() =>
      [...document.fonts]
        .filter((face) => face.family.replaceAll('"', '') === 'Sarabun')
        .map((face) => `${face.weight} ${face.display} ${face.status}`)
        .sort(),
    );
    assert.deepEqual(faces, ['400 block loaded', '600 block loaded']);
  });
});

test('under reduced motion nothing on the page has a transition', async () => {
  await runJourney({}, async (j) => {
    const { page } = j;
    // Transitions that the page does have, to show that the look-up below would see them.
    const durations = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('*')]
          .map((el) => getComputedStyle(el).transitionDuration)
          .filter((duration) => duration.split(',').some((part) => parseFloat(part) > 0)),
      );
    await openJobs(j);
    await page.getByRole('button', { name: 'สร้างงานแรก' }).waitFor();
    assert.ok((await durations()).length > 0, 'the buttons have transitions');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.deepEqual(await durations(), []);
  });
});

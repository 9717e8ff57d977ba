// The page viewer and field editors on their own page, over a seeded document's real page image and crops.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fieldSeverities } from '../../src/screens/review/reviewLogic.js';
import { documentIds, invoiceJob, invoicePage } from '../support/invoices.js';
import { runJourney } from '../support/journey.js';
import { openTestPage } from '../support/pages.js';

// One document with a red flag (VAT) and a yellow one (the date read unclearly).
const flagged = invoiceJob([invoicePage(1, ['red', 'review'])]);

async function openViewer(j, width = 532) {
  const [doc] = documentIds(j.seeded);
  await openTestPage(j, 'viewer', { doc, width });
  await j.page.locator('.viewer-image').waitFor();
  return doc;
}

const zoomText = (page) => page.getByTestId('zoom-level').textContent();
const paneWidth = (page) => page.getByTestId('doc-image').evaluate((pane) => pane.clientWidth);
const scrollOf = (page) =>
  page.getByTestId('doc-image').evaluate((pane) => ({ left: pane.scrollLeft, top: pane.scrollTop }));

test('zoom: fit, steps, fit after a resize, and Ctrl with the wheel zooms the viewer only', async () => {
  await runJourney(flagged, async (j) => {
    const { page } = j;
    await openViewer(j);
    // A page 1,000 wide in a pane of 532.
    assert.equal(await paneWidth(page), 532);
    assert.equal(await zoomText(page), '50%');
    await page.getByTestId('zoom-in').click();
    assert.equal(await zoomText(page), '63%');
    await page.getByTestId('zoom-fit').click();
    assert.equal(await zoomText(page), '50%');
    // Fit follows the pane: wider, the page grows taller than the pane and a scroll bar may take its width.
    await page.getByTestId('viewer-box').evaluate((box) => (box.style.width = '832px'));
    // It settles on the width left beside a scroll bar, if one came.
    await page.waitForFunction(() => {
      const width = document.querySelector('[data-testid="doc-image"]').clientWidth;
      const shown = document.querySelector('[data-testid="zoom-level"]').textContent;
      return width > 532 && shown === `${Math.round(((width - 32) / 1000) * 100)}%`;
    });
    assert.ok((await paneWidth(page)) > 800);
    // Back to the first width.
    await page.getByTestId('viewer-box').evaluate((box) => (box.style.width = '532px'));
    await page.waitForFunction(() => document.querySelector('[data-testid="zoom-level"]').textContent === '50%');
    const zoomIn = page.getByTestId('zoom-in');
    assert.equal(await zoomIn.getAttribute('aria-label'), 'ขยาย (Ctrl+=)');
    assert.equal(await page.getByTestId('zoom-out').getAttribute('aria-label'), 'ย่อ (Ctrl+−)');
    assert.equal(await page.getByTestId('zoom-fit').getAttribute('aria-label'), 'พอดีความกว้าง (Ctrl+0)');

    // Ctrl with the wheel over the pane zooms the viewer; the page itself stays at scale 1.
    const pane = page.getByTestId('doc-image');
    const box = await pane.boundingBox();
    await page.mouse.move(box.x + 200, box.y + 200);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -100);
    await page.keyboard.up('Control');
    await page.waitForFunction(() => document.querySelector('[data-testid="zoom-level"]').textContent === '63%');
    assert.equal(await page.evaluate(() => window.visualViewport.scale), 1);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, 100);
    await page.keyboard.up('Control');
    await page.waitForFunction(() => document.querySelector('[data-testid="zoom-level"]').textContent === '50%');
    // The zoom command of the screen steps the same way; the plain wheel scrolls the pane.
    await page.evaluate(() => window.__viewer.zoom('in'));
    await page.waitForFunction(() => document.querySelector('[data-testid="zoom-level"]').textContent === '63%');
    await page.evaluate(() => window.__viewer.zoom('in'));
    await page.waitForFunction(() => document.querySelector('[data-testid="zoom-level"]').textContent === '78%');
    const before = await scrollOf(page);
    await page.mouse.wheel(0, 200);
    await page.waitForFunction((top) => document.querySelector('[data-testid="doc-image"]').scrollTop > top, before.top);
    assert.equal(await zoomText(page), '78%');
  });
});

test('boxes: the look of each severity, a click selects without panning, a drag elsewhere pans', async () => {
  await runJourney(flagged, async (j) => {
    const { page } = j;
    const doc = await openViewer(j);
    // Which fields the document's flags mark, by the backend's own table.
    const detail = (await j.command('get_document', { id: doc })).value;
    const table = (await j.command('field_flags')).value;
    const severity = fieldSeverities(detail.flags, table);
    const red = Object.keys(severity).find((name) => severity[name] === 'red');
    const yellow = Object.keys(severity).find((name) => severity[name] === 'yellow');
    assert.ok(red && yellow, JSON.stringify(severity));
    assert.equal(severity.seller_name, undefined);

    const look = (name) =>
      page.getByTestId(`quad-${name}`).evaluate((polygon) => {
        const style = getComputedStyle(polygon);
        return {
          stroke: style.stroke,
          width: style.strokeWidth,
          fill: style.fill,
          opacity: style.opacity,
          dash: style.strokeDasharray,
          scaling: style.vectorEffect,
          title: polygon.querySelector('title').textContent,
        };
      });
    // The invoice number is selected on this page.
    assert.deepEqual(await look('invoice_no'), {
      stroke: 'rgb(31, 111, 178)',
      width: '3px',
      fill: 'rgba(61, 155, 233, 0.14)',
      opacity: '1',
      dash: 'none',
      scaling: 'non-scaling-stroke',
      title: 'เลขที่ใบกำกับ',
    });
    const redLook = await look(red);
    assert.deepEqual([redLook.stroke, redLook.width, redLook.fill, redLook.opacity, redLook.dash],
      ['rgb(180, 35, 24)', '1.5px', 'none', '0.9', '6px, 4px']);
    const yellowLook = await look(yellow);
    assert.deepEqual([yellowLook.stroke, yellowLook.opacity, yellowLook.dash], ['rgb(220, 104, 3)', '0.9', '6px, 4px']);
    const plainLook = await look('seller_name');
    assert.deepEqual([plainLook.stroke, plainLook.opacity, plainLook.dash], ['rgb(61, 155, 233)', '0.45', 'none']);
    const svg = await page.locator('.viewer-boxes').evaluate((layer) => [layer.getAttribute('viewBox'),
      layer.getAttribute('preserveAspectRatio')]);
    assert.deepEqual(svg, ['0 0 1000 1400', 'none']);

    // Zoomed in once, the pane scrolls both ways.
    await page.getByTestId('zoom-in').click();
    const start = await scrollOf(page);
    assert.ok(start.left > 0, JSON.stringify(start));
    // A press on a box that moves does not pan; a click on it selects its field.
    const sellerBox = await page.getByTestId('quad-seller_name').boundingBox();
    const onBox = { x: sellerBox.x + sellerBox.width - 20, y: sellerBox.y + sellerBox.height / 2 };
    await page.mouse.move(onBox.x, onBox.y);
    await page.mouse.down();
    await page.mouse.move(onBox.x + 40, onBox.y + 30, { steps: 4 });
    await page.mouse.up();
    assert.deepEqual(await scrollOf(page), start);
    await page.mouse.click(onBox.x, onBox.y);
    assert.deepEqual(await page.evaluate(() => window.__viewer.selected), ['seller_name']);
    assert.equal((await look('seller_name')).width, '3px');
    // The newly selected box, partly out of view, came into view.
    const shown = await scrollOf(page);
    assert.notDeepEqual(shown, start);

    // A drag on the page away from the boxes moves it with the pointer.
    const pane = await page.getByTestId('doc-image').boundingBox();
    const from = { x: pane.x + 40, y: pane.y + pane.height - 60 };
    assert.equal(await page.evaluate(([x, y]) => document.elementFromPoint(x, y).closest('[data-quad]'), [from.x, from.y]),
      null);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    assert.equal(await page.getByTestId('doc-image').evaluate((p) => getComputedStyle(p).cursor), 'grabbing');
    await page.mouse.move(from.x - 50, from.y - 40, { steps: 5 });
    await page.mouse.up();
    assert.deepEqual(await scrollOf(page), { left: shown.left + 50, top: shown.top + 40 });
    assert.equal(await page.getByTestId('doc-image').evaluate((p) => getComputedStyle(p).cursor), 'grab');
    assert.deepEqual(await page.evaluate(() => window.__viewer.selected), ['seller_name']);
    // The image can be neither dragged nor selected.
    assert.deepEqual(await page.locator('.viewer-image').evaluate((img) => [img.draggable, getComputedStyle(img).userSelect]),
      [false, 'none']);
  });
});

test('an error stands in for the page', async () => {
  await runJourney(flagged, async (j) => {
    await openViewer(j);
    await j.page.evaluate(() => window.__viewer.setError('ไม่พบไฟล์ต้นฉบับ'));
    assert.equal(await j.page.getByTestId('doc-image').textContent(), 'แสดงภาพไม่ได้: ไม่พบไฟล์ต้นฉบับ');
    assert.equal(await j.page.locator('.viewer-image').count(), 0);
  });
});

test('crops while loading, without a place and ready; the compare line', async () => {
  await runJourney(invoiceJob([invoicePage(1, ['noquad'])]), async (j) => {
    const { page } = j;
    // The crops wait until the test lets them through.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route((url) => url.pathname === '/cmd/field_crop', async (route) => {
      await held;
      await route.continue();
    });
    await openViewer(j);
    const crop = page.getByTestId('field-invoice_no-crop');
    assert.equal(await crop.getAttribute('data-state'), 'loading');
    assert.equal(await crop.getAttribute('aria-label'), 'กำลังตัดภาพ…');
    release();
    await page.waitForFunction(
      () => document.querySelector('[data-testid="field-invoice_no-crop"]').dataset.state === 'ready');
    assert.equal(await crop.locator('img').getAttribute('alt'), 'ในภาพ: เลขที่ใบกำกับ');
    assert.match(await crop.locator('img').getAttribute('src'), /^data:image\/png;base64,/);
    const size = await crop.locator('img').evaluate((img) => [img.naturalWidth > 0, img.getBoundingClientRect().height]);
    assert.deepEqual(size, [true, 56]);

    // The seller's name has no place on this page.
    await page.getByTestId('field-seller_name').click();
    await page.waitForFunction(
      () => document.querySelector('[data-testid="field-seller_name-crop"]')?.dataset.state === 'none');
    assert.equal(await page.getByTestId('field-seller_name-crop').textContent(), 'ไม่พบตำแหน่งในภาพ');
    assert.equal(await page.getByTestId('quad-seller_name').count(), 0);

    // The compare line shows what is typed, and a dash for nothing.
    const compare = page.getByTestId('field-invoice_no-compare');
    assert.equal(await compare.textContent(), 'INV-2567-001');
    await page.getByTestId('field-invoice_no').fill('INV-2567-0O1');
    assert.equal(await compare.textContent(), 'INV-2567-0O1');
    await page.getByTestId('field-invoice_no').fill('');
    assert.equal(await compare.textContent(), '—');
  });
});

test('editing: the edited badge and reset, a refused text and Escape', async () => {
  await runJourney(flagged, async (j) => {
    const { page } = j;
    await openViewer(j);
    await page.evaluate(() => {
      window.__escapes = 0;
      window.addEventListener('keydown', (e) => e.key === 'Escape' && (window.__escapes += 1));
    });
    const name = page.getByTestId('field-seller_name');
    await name.fill('บริษัท ผู้ขายใหม่ จำกัด');
    await name.press('Enter');
    await page.getByTestId('field-seller_name-edited').waitFor();
    assert.equal(await page.getByTestId('field-seller_name-edited').textContent(), 'แก้แล้ว');
    assert.deepEqual(await page.evaluate(() => window.__viewer.entered), ['seller_name']);
    const reset = page.getByTestId('field-seller_name-reset');
    assert.equal(await reset.getAttribute('aria-label'), 'คืนค่าที่อ่านได้');
    await reset.click();
    await page.getByTestId('field-seller_name-edited').waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.getElementById('field-input-seller_name').value === 'บริษัท ผู้ขาย 1 จำกัด');

    // The backend refuses a date that does not exist: its text stands under the field.
    const date = page.getByTestId('field-date');
    await date.fill('31/02/2567');
    await date.press('Enter');
    const error = page.locator('#field-err-date');
    await error.waitFor();
    assert.equal(await error.getAttribute('role'), 'alert');
    assert.ok((await error.textContent()).length > 0);
    assert.equal(await date.getAttribute('aria-invalid'), 'true');
    assert.equal(await date.getAttribute('aria-describedby'), 'field-err-date');
    assert.deepEqual(await page.evaluate(() => window.__viewer.entered), ['seller_name']);
    // Escape puts the value back and stays in the field; on the unchanged text it goes on.
    await date.press('Escape');
    assert.equal(await date.inputValue(), '05/03/2567');
    assert.equal(await error.count(), 0);
    assert.equal(await date.getAttribute('aria-invalid'), null);
    assert.equal(await page.evaluate(() => window.__escapes), 0);
    await date.press('Escape');
    assert.equal(await page.evaluate(() => window.__escapes), 1);

    // A read-only field takes no typing, sends nothing and hands Enter on at once.
    const branch = page.getByTestId('field-buyer_branch');
    assert.equal(await branch.getAttribute('tabindex'), '-1');
    await branch.focus();
    await page.keyboard.type('99');
    assert.equal(await branch.inputValue(), '00000');
    await branch.press('Enter');
    assert.deepEqual(await page.evaluate(() => window.__viewer.entered), ['seller_name', 'buyer_branch']);
  });
});

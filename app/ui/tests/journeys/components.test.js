// The shared components on a page of their own: the modal and its ways to close, the confirmation, a busy
// button, the status badges, toasts, useToast outside its provider, and shortcuts held back by a modal.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { runJourney } from '../support/journey.js';
import { openTestPage } from '../support/pages.js';

const shots = process.env.TOLVANE_SHOTS_DIR;
const viewport = { width: 1360, height: 860 };

async function shot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

async function openComponents(j) {
  await openTestPage(j, 'components', {});
  await j.page.getByTestId('badge-red').waitFor();
}

const recorded = (page, what) => page.evaluate((name) => window.__components[name], what);
const call = (page, body, arg) => page.evaluate(body, arg);
const isOpen = (page, testid) => page.evaluate((id) => document.querySelector(`[data-testid=${id}]`).open, testid);

test('modal: the focus, its label, and Esc, the backdrop and the cross close it; a drag out of it does not', async () => {
  await runJourney({}, async (j) => {
    const { page } = j;
    await openComponents(j);
    const modal = page.getByTestId('demo-modal');
    const body = page.getByTestId('demo-body');
    const open = async () => {
      await call(page, () => window.__components.openModal());
      await body.waitFor();
      assert.equal(await isOpen(page, 'demo-modal'), true);
    };
    const closedAfter = async (closes) => {
      await page.waitForFunction(() => !document.querySelector('[data-testid=demo-modal]').open);
      assert.equal(await recorded(page, 'closes'), closes);
      assert.equal(await body.count(), 0, 'the body is rendered only while open');
    };
    assert.equal(await body.count(), 0);

    await open();
    // The first enabled element marked for it: a disabled one before it is passed over.
    await page.waitForFunction(() => document.activeElement?.dataset.testid === 'demo-input');
    assert.equal(await modal.getAttribute('aria-labelledby'), 'demo-modal-title');
    assert.equal(await page.locator('#demo-modal-title').innerText(), 'หน้าต่างทดสอบ');
    assert.equal(await page.getByRole('dialog', { name: 'หน้าต่างทดสอบ' }).count(), 1);
    await shot(page, 'components-modal');
    await page.keyboard.press('Escape');
    await closedAfter(1);

    // A click on the backdrop, off the dialog's box.
    await open();
    await page.mouse.click(8, viewport.height - 8);
    await closedAfter(2);

    // Clicks inside, and a drag from inside out to the backdrop, leave it open.
    await open();
    const box = await body.boundingBox();
    await body.click();
    await page.getByTestId('demo-footer').click();
    await page.mouse.move(box.x + 10, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x - 100, box.y + box.height / 2, { steps: 5 });
    await page.mouse.move(8, viewport.height - 8, { steps: 5 });
    await page.mouse.up();
    assert.equal(await recorded(page, 'closes'), 2);
    assert.equal(await isOpen(page, 'demo-modal'), true);

    // The cross in the title bar.
    await modal.getByRole('button', { name: 'ปิด', exact: true }).click();
    await closedAfter(3);
  });
});

test('confirmation: red when dangerous, blue otherwise, disabled while busy', async () => {
  await runJourney({}, async (j) => {
    const { page } = j;
    await openComponents(j);
    const dialog = page.getByTestId('confirm-dialog');
    const ok = page.getByTestId('confirm-ok');
    const cases = [
      // [props, background, disabled]
      [{ danger: true }, 'rgb(180, 35, 24)', false],
      [{ danger: false }, 'rgb(31, 111, 178)', false],
      [{ danger: true, busy: true }, 'rgb(180, 35, 24)', true],
    ];
    for (const [props, background, disabled] of cases) {
      await call(page, (p) => window.__components.confirm(p), props);
      await ok.waitFor();
      const what = JSON.stringify(props);
      assert.equal(await ok.evaluate((el) => getComputedStyle(el).backgroundColor), background, what);
      assert.equal(await ok.isDisabled(), disabled, what);
      assert.equal(await ok.getAttribute('aria-busy'), disabled ? 'true' : null, what);
      assert.equal(await ok.innerText(), 'ลบ', what);
      assert.equal(await dialog.getByRole('button', { name: 'ยกเลิก' }).count(), 1, what);
      assert.equal(Math.round((await dialog.boundingBox()).width), 448, `${what}: 28rem wide`);
      if (disabled) await shot(page, 'components-confirm-busy');
      await call(page, () => window.__components.confirm(null));
      await ok.waitFor({ state: 'detached' });
    }
    // Closed by its owner and opened again at once, before the close event of the first has come: that event
    // is the owner's doing, not the user's, and must not close the dialog again through onClose.
    await call(page, () => window.__components.confirm({ danger: false }));
    await ok.waitFor();
    await call(page, async () => {
      window.__components.confirm(null);
      await new Promise((resolve) => queueMicrotask(resolve));
      window.__components.confirm({ danger: true });
    });
    // The close event is a task queued by then; two frames and a turn let it come.
    await call(page, () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve)))));
    assert.equal(await isOpen(page, 'confirm-dialog'), true);
    assert.equal(await recorded(page, 'confirmCloses'), 0);
    await call(page, () => window.__components.confirm(null));
    await ok.waitFor({ state: 'detached' });

    // Its buttons: cancel has the focus and closes it; confirm reports the choice.
    await call(page, () => window.__components.confirm({ danger: true }));
    await page.waitForFunction(() => document.activeElement?.textContent === 'ยกเลิก');
    await ok.click();
    assert.equal(await recorded(page, 'confirmed'), 1);
    await dialog.getByRole('button', { name: 'ยกเลิก' }).click();
    await ok.waitFor({ state: 'detached' });
    assert.equal(await isOpen(page, 'confirm-dialog'), false);
    assert.equal(await recorded(page, 'confirmed'), 1);
    assert.equal(await recorded(page, 'confirmCloses'), 1);
  });
});

test('a busy button is marked busy, disabled and shows a spinner in place of its icon', async () => {
  await runJourney({}, async (j) => {
    const { page } = j;
    await openComponents(j);
    const look = (testid) =>
      page.getByTestId(testid).evaluate((button) => ({
        busy: button.getAttribute('aria-busy'),
        disabled: button.disabled,
        opacity: getComputedStyle(button).opacity,
        icons: [...button.querySelectorAll('svg')].map((icon) => ({
          spinner: icon.classList.contains('spinner'),
          label: icon.getAttribute('aria-label'),
          size: icon.getAttribute('width'),
        })),
      }));
    assert.deepEqual(await look('busy'), {
      busy: 'true',
      disabled: true,
      opacity: '0.5',
      icons: [{ spinner: true, label: 'กำลังโหลด…', size: '14' }],
    });
    assert.deepEqual(await look('plain'), {
      busy: null,
      disabled: false,
      opacity: '1',
      icons: [{ spinner: false, label: null, size: '16' }],
    });
    assert.equal(await page.getByTestId('busy').getByRole('img', { name: 'กำลังโหลด…' }).count(), 1);
  });
});

test('status badges: the text, the hint as tooltip and the colours of each status', async () => {
  await runJourney({}, async (j) => {
    const { page } = j;
    await openComponents(j);
    const red = ['rgb(180, 35, 24)', 'rgb(254, 243, 242)', 'rgb(254, 205, 202)'];
    const review = ['rgb(147, 55, 13)', 'rgb(255, 250, 235)', 'rgb(254, 223, 137)'];
    const ready = ['rgb(6, 118, 71)', 'rgb(236, 253, 243)', 'rgb(171, 239, 198)'];
    const muted = ['rgb(71, 84, 103)', 'rgb(242, 244, 247)', 'rgb(208, 213, 221)'];
    const error = ['rgb(52, 64, 84)', 'rgb(234, 236, 240)', 'rgb(152, 162, 179)'];
    const cases = [
      ['red', 'ติดแดง', 'มีธงแดงที่ยังไม่ยืนยัน — ไม่ถูกส่งออก', red],
      ['review', 'ต้องดู', 'ควรตรวจ (ธงเหลือง / ช่องบังคับไม่ครบ)', review],
      ['ready', 'พร้อม', 'พร้อมส่งออก', ready],
      ['not_exported', 'ไม่ส่งออก', 'ใบกำกับภาษีอย่างย่อ — ใช้เป็นภาษีซื้อไม่ได้', muted],
      ['unsupported', 'ไม่รองรับ', 'เอกสารชนิดนี้ยังไม่รองรับ', muted],
      ['error', 'อ่านไม่ได้', 'อ่านหน้านี้ไม่สำเร็จ', error],
    ];
    const icons = new Set();
    for (const [status, text, hint, colours] of cases) {
      const badge = page.getByTestId(`badge-${status}`).locator('.status-badge');
      const seen = await badge.evaluate((el) => {
        const style = getComputedStyle(el);
        return {
          text: el.textContent,
          hint: el.title,
          colours: [style.color, style.backgroundColor, style.borderTopColor],
          icon: el.querySelector('svg').innerHTML,
        };
      });
      assert.deepEqual({ ...seen, icon: undefined }, { text, hint, colours, icon: undefined }, status);
      icons.add(seen.icon);
    }
    assert.equal(icons.size, cases.length, 'an icon of its own for each status');
    await shot(page, 'components-badges');
  });
});

test('toasts: roles, the close button, three at most, newest at the bottom right, above a modal', async () => {
  await runJourney({}, async (j) => {
    const { page } = j;
    await openComponents(j);
    const toast = (kind, text) => call(page, ([k, t]) => window.__components.toast[k](t), [kind, text]);
    const shown = () =>
      page.locator('.toast').evaluateAll((all) =>
        all.map((el) => `${el.dataset.testid} ${el.getAttribute('role')} ${el.textContent}`),
      );

    await toast('error', 'ผิดพลาด หนึ่ง');
    await toast('warning', 'เตือน');
    await toast('success', 'สำเร็จ');
    await page.locator('.toast').nth(2).waitFor();
    assert.deepEqual(await shown(), [
      'toast-error alert ผิดพลาด หนึ่ง',
      'toast-warning status เตือน',
      'toast-success status สำเร็จ',
    ]);
    // Each at the bottom right, 16 px from the edges, 420 px wide, the newest lowest.
    const boxes = await page.locator('.toast').evaluateAll((all) => all.map((el) => el.getBoundingClientRect().toJSON()));
    for (const box of boxes) {
      assert.equal(box.width, 420);
      assert.equal(box.right, viewport.width - 16);
    }
    assert.equal(boxes.at(-1).bottom, viewport.height - 16);
    assert.ok(boxes[0].bottom <= boxes[1].top && boxes[1].bottom <= boxes[2].top, JSON.stringify(boxes));
    const colours = await page.locator('.toast').evaluateAll((all) => all.map((el) => getComputedStyle(el).backgroundColor));
    assert.deepEqual(colours, ['rgb(254, 243, 242)', 'rgb(255, 250, 235)', 'rgb(236, 253, 243)']);
    await shot(page, 'components-toasts');

    // A fourth drops the oldest at once.
    await toast('info', 'ข้อมูล');
    await page.getByTestId('toast-info').waitFor();
    assert.deepEqual(await shown(), ['toast-warning status เตือน', 'toast-success status สำเร็จ', 'toast-info status ข้อมูล']);

    // The close button of one removes that one only.
    const close = page.getByTestId('toast-success').getByRole('button', { name: 'ปิดข้อความ' });
    assert.equal(await close.getAttribute('title'), 'ปิดข้อความ');
    await close.click();
    await page.getByTestId('toast-success').waitFor({ state: 'detached' });
    assert.deepEqual(await shown(), ['toast-warning status เตือน', 'toast-info status ข้อมูล']);

    // Five seconds take every toast but an error.
    await toast('error', 'ผิดพลาด สอง');
    await call(page, () => window.__components.expireToasts());
    await page.getByTestId('toast-info').waitFor({ state: 'detached' });
    assert.deepEqual(await shown(), ['toast-error alert ผิดพลาด สอง']);

    // A toast shown over an open modal is put in the top layer after it, so it is drawn above the backdrop.
    await call(page, () => window.__components.openModal());
    await page.getByTestId('demo-body').waitFor();
    await toast('warning', 'เหนือหน้าต่าง');
    await page.getByTestId('toast-warning').waitFor();
    assert.equal(await page.locator('.toasts').evaluate((list) => list.matches(':popover-open')), true);
    await shot(page, 'components-toast-over-modal');
    assert.equal(await isOpen(page, 'demo-modal'), true);
    assert.equal(await recorded(page, 'closes'), 0);
    // The open dialog makes the toast inert, so a click on it reaches the dialog; it is no backdrop click.
    const over = await page.getByTestId('toast-warning').boundingBox();
    await page.mouse.click(over.x + over.width / 2, over.y + over.height / 2);
    assert.equal(await isOpen(page, 'demo-modal'), true);
    assert.equal(await recorded(page, 'closes'), 0);
    assert.equal(await page.getByTestId('toast-warning').count(), 1);
    // Its close button still closes it, and only it: the dialog stays open.
    const button = await page.getByTestId('toast-warning').locator('.toast-close').boundingBox();
    await page.mouse.click(button.x + button.width / 2, button.y + button.height / 2);
    await page.getByTestId('toast-warning').waitFor({ state: 'detached' });
    assert.deepEqual(await shown(), ['toast-error alert ผิดพลาด สอง']);
    assert.equal(await isOpen(page, 'demo-modal'), true);
    assert.equal(await recorded(page, 'closes'), 0);
    // A click beside it, on the backdrop, still closes the dialog.
    await page.mouse.click(8, 8);
    await page.waitForFunction(() => window.__components.closes === 1);
  });
});

test('useToast outside its provider throws its own message', async () => {
  await runJourney({}, async (j) => {
    await openComponents(j);
    assert.equal(await j.page.getByTestId('caught').innerText(), 'useToast ต้องอยู่ใน ToastProvider');
  });
});

test('no shortcut fires while a modal is open, not even the Escape that closes it', async () => {
  await runJourney({}, async (j) => {
    const { page } = j;
    await openComponents(j);
    await page.keyboard.press('n');
    assert.deepEqual(await recorded(page, 'keys'), ['n']);

    await call(page, () => window.__components.openModal());
    await page.waitForFunction(() => document.activeElement?.dataset.testid === 'demo-input');
    await page.keyboard.press('Control+N');
    await page.keyboard.press('Alt+1');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('[data-testid=demo-modal]').open);

    await call(page, () => window.__components.confirm({ danger: true }));
    await page.getByTestId('confirm-ok').waitFor();
    await page.keyboard.press('x');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('dialog[open]'));

    await page.keyboard.press('y');
    assert.deepEqual(await recorded(page, 'keys'), ['n', 'y']);
  });
});

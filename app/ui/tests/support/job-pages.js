// What the job screen's journeys share: seeded pages of every status, opening a job from the jobs list, the
// preset answers of the open and save dialogs, toasts and the page's request log.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');
const invoiceDir = path.join(root, 'core/tests/doc/fixtures/invoices');

// The client of the invoice fixtures, and their tax month.
export const client = { name: 'บริษัท ทอลเวน เทรดดิ้ง จำกัด', taxId: '0105561098763', branch: '00000' };
export const month = '2024-03';

// A real invoice PDF with a text layer.
export function invoicePdf(letter) {
  return readFile(path.join(invoiceDir, `invoice-${letter}.pdf`));
}

// The fields of a full tax invoice to the client, in the tax month; `overrides` change or drop (undefined) some.
export function invoiceFields(overrides = {}) {
  const fields = {
    seller_name: 'บริษัท สยามออฟฟิศซัพพลาย จำกัด',
    seller_tax_id: '0105556012341',
    seller_branch: '00000',
    buyer_tax_id: client.taxId,
    buyer_branch: '00000',
    invoice_no: 'IV6703-0125',
    date: '2024-03-15',
    base: 505000,
    vat: 35350,
    total: 540350,
    ...overrides,
  };
  return Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined));
}

// A seed of one job of the client in the tax month, with these files (see tolvane_seed).
export function oneJobSeed(files) {
  return { clients: [client], jobs: [{ client: 0, month, files }] };
}

// Seeded pages by the status they evaluate to.
export const pages = {
  ready: (overrides) => ({ kind: 'tax_invoice', width: 1240, height: 1754, fields: invoiceFields(overrides) }),
  // No invoice number: a red flag.
  red: (overrides) => pages.ready({ invoice_no: undefined, ...overrides }),
  abbreviated: () => ({ kind: 'abbr_tax_invoice', width: 800, height: 1200, fields: invoiceFields({ invoice_no: 'AB-1' }) }),
  unsupported: () => ({ kind: 'invoice', width: 1240, height: 1754, fields: {} }),
  error: () => ({ error: 'อ่านหน้านี้ไม่ได้' }),
};

// Opens the jobs list and, from it, the job; resolves once the job screen stands.
export async function openJob(j, jobId) {
  await j.page.goto(j.url);
  await j.page.click(`[data-testid=job-row-${jobId}]`);
  await j.page.waitForSelector('[data-testid=drop-zone]');
}

function answer(route, value) {
  return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, value }) });
}

// `e2e_pick` answers what `paths()` gives at the time of the request (a list, or null).
export function presetPick(page, paths) {
  return page.route('**/cmd/e2e_pick?*', (route) => answer(route, paths()));
}

// `e2e_save` answers what `target()` gives at the time of the request (a path, or null).
export function presetSave(page, target) {
  return page.route('**/cmd/e2e_save?*', (route) => answer(route, target()));
}

// The names of the commands and shell services the page asks for, in order.
export function requestLog(page) {
  const names = [];
  page.on('request', (request) => {
    const match = /\/(cmd|shell)\/([a-z_0-9]+)\?/.exec(request.url());
    if (match) names.push(match[2]);
  });
  return {
    names,
    count: (name) => names.filter((n) => n === name).length,
  };
}

// Waits for a toast of the kind with exactly this text, and gives it back.
export async function toastText(page, kind, text) {
  const toast = page.locator(`[data-testid=toast-${kind}] .toast-text`, { hasText: text });
  await toast.first().waitFor();
  return (await toast.first().textContent()) ?? '';
}

// The texts of a document row's six cells.
export function rowCells(row) {
  return row.locator('td').allTextContents();
}

// Worker events the page receives, kept in window.__workerEvents from now on.
export function recordWorkerEvents(page) {
  return page.evaluate(() => {
    window.__workerEvents = [];
    window.addEventListener('tolvane-event', (event) => {
      if (event.detail?.name === 'worker') window.__workerEvents.push(event.detail.payload);
    });
  });
}

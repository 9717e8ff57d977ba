// Seeded tax invoices for the review journeys: a page image drawn as a PNG file with a dark bar where each
// field was read, and the seed entries of documents whose flags give each status.
import { deflateSync } from 'node:zlib';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}

// A white RGB PNG of width × height with grey bars over the given boxes ({x, y, width, height}); `shade`
// (0 to 255) tells pages apart.
export function pagePng(width, height, boxes = [], shade = 255) {
  const row = 1 + width * 3;
  const pixels = Buffer.alloc(row * height, shade);
  for (let y = 0; y < height; y++) pixels[y * row] = 0;
  for (const box of boxes) {
    for (let y = box.y; y < Math.min(height, box.y + box.height); y++) {
      pixels.fill(90, y * row + 1 + box.x * 3, y * row + 1 + Math.min(width, box.x + box.width) * 3);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(pixels)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Twelve digits and the check digit that makes a valid tax id.
export function taxId(first12) {
  let sum = 0;
  for (let i = 0; i < 12; i++) sum += Number(first12[i]) * (13 - i);
  return first12 + String((11 - (sum % 11)) % 10);
}

export const PAGE = { width: 1000, height: 1400 };
export const client = { name: 'บริษัท ลูกค้า จำกัด', taxId: taxId('010555123456'), branch: '00000' };
export const month = '2024-03';

const quadOf = ({ x, y, width, height }) => [
  [x, y],
  [x + width, y],
  [x + width, y + height],
  [x, y + height],
];

// Where each field stands on every seeded page.
export const boxes = {
  seller_name: { x: 80, y: 80, width: 520, height: 44 },
  seller_tax_id: { x: 80, y: 140, width: 300, height: 32 },
  invoice_no: { x: 640, y: 200, width: 260, height: 32 },
  date: { x: 640, y: 250, width: 260, height: 32 },
  buyer_tax_id: { x: 80, y: 330, width: 300, height: 32 },
  base: { x: 640, y: 1000, width: 260, height: 32 },
  vat: { x: 640, y: 1050, width: 260, height: 32 },
  total: { x: 640, y: 1300, width: 260, height: 40 },
};

const field = (name, value, confidence = 0.99) =>
  boxes[name] ? { value, confidence, quad: quadOf(boxes[name]) } : { value, confidence };

// An analysed tax-invoice page, ready unless `looks` (a list) adds: review (a yellow flag on the date), red (VAT
// that is not 7 % of the base), buyer (issued to another buyer), noquad (no place for the seller's name).
export function invoicePage(n, looks = []) {
  const look = (name) => looks.includes(name);
  const base = 100000 + n * 100;
  const vat = look('red') ? 9000 : Math.floor((7 * base + 50) / 100);
  const fields = {
    seller_name: field('seller_name', `บริษัท ผู้ขาย ${n} จำกัด`),
    seller_tax_id: field('seller_tax_id', taxId(`01055500000${n % 10}`)),
    seller_branch: '00000',
    buyer_tax_id: field('buyer_tax_id', look('buyer') ? taxId('010555999999') : client.taxId),
    buyer_branch: '00000',
    invoice_no: field('invoice_no', `INV-2567-${String(n).padStart(3, '0')}`),
    date: field('date', '2024-03-05', look('review') ? 0.5 : 0.99),
    base: field('base', base),
    vat: field('vat', vat),
    total: field('total', base + vat),
  };
  if (look('noquad')) fields.seller_name = `บริษัท ผู้ขาย ${n} จำกัด`;
  return { kind: 'tax_invoice', width: PAGE.width, height: PAGE.height, lines: [], fields };
}

// The page image file of a seeded page.
export function invoicePng(shade = 255) {
  return pagePng(PAGE.width, PAGE.height, Object.values(boxes), shade);
}

// Journey options for one job of the client whose documents are the given pages, one PNG file each
// (a page is an analysed page or {error}). The documents' ids are j.seeded.jobs[0].files[k].documents[0].
export function invoiceJob(pages) {
  const files = {};
  const entries = pages.map((page, k) => {
    const name = `page${k + 1}.png`;
    files[name] = invoicePng(250 - k);
    return { path: name, status: 'done', pages: [page] };
  });
  return { files, seed: { clients: [client], jobs: [{ client: 0, month, files: entries }] } };
}

// The document ids of the seeded job, in the order of its pages.
export function documentIds(seeded) {
  return seeded.jobs[0].files.map((file) => file.documents[0]);
}

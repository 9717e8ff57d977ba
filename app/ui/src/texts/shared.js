// Texts shared by several screens: document statuses, filters, field names and the Thai month names.
// Every text is shown as written here, byte for byte.

export const status = {
  red: 'ติดแดง',
  review: 'ต้องดู',
  ready: 'พร้อม',
  not_exported: 'ไม่ส่งออก',
  unsupported: 'ไม่รองรับ',
  error: 'อ่านไม่ได้',
};

export const statusHint = {
  red: 'มีธงแดงที่ยังไม่ยืนยัน — ไม่ถูกส่งออก',
  review: 'ควรตรวจ (ธงเหลือง / ช่องบังคับไม่ครบ)',
  ready: 'พร้อมส่งออก',
  not_exported: 'ใบกำกับภาษีอย่างย่อ — ใช้เป็นภาษีซื้อไม่ได้',
  unsupported: 'เอกสารชนิดนี้ยังไม่รองรับ',
  error: 'อ่านหน้านี้ไม่สำเร็จ',
};

export const filter = {
  all: 'ทั้งหมด',
  red: 'ติดแดง',
  review: 'ต้องดู',
  ready: 'พร้อม',
  not_exported: 'ไม่ส่งออก',
  error: 'อ่านไม่ได้',
};

export const fields = {
  seller_name: 'ชื่อผู้ขาย',
  seller_tax_id: 'เลขผู้เสียภาษีผู้ขาย',
  seller_branch: 'สาขาผู้ขาย',
  invoice_no: 'เลขที่ใบกำกับ',
  date: 'วันที่',
  base: 'มูลค่า',
  vat: 'ภาษีมูลค่าเพิ่ม',
  total: 'ยอดรวม',
  buyer_tax_id: 'เลขผู้เสียภาษีผู้ซื้อ',
  buyer_branch: 'สาขาผู้ซื้อ',
};

export const fieldHint = {
  seller_branch: '00000 = สำนักงานใหญ่',
  date: 'วว/ดด/ปปปป (พ.ศ. หรือ ค.ศ.)',
};

// January to December.
export const months = {
  short: ['ม.ค.', 'ก.พ.', 'มี.ค.', 'เม.ย.', 'พ.ค.', 'มิ.ย.', 'ก.ค.', 'ส.ค.', 'ก.ย.', 'ต.ค.', 'พ.ย.', 'ธ.ค.'],
  full: [
    'มกราคม',
    'กุมภาพันธ์',
    'มีนาคม',
    'เมษายน',
    'พฤษภาคม',
    'มิถุนายน',
    'กรกฎาคม',
    'สิงหาคม',
    'กันยายน',
    'ตุลาคม',
    'พฤศจิกายน',
    'ธันวาคม',
  ],
};

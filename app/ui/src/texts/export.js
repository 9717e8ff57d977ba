// Texts of the export dialog: what the workbook will hold, and where it went.

export const exportTexts = {
  title: 'ส่งออก Excel (quillon-vat)',
  rows: (n) => 'ส่งออก ' + n + ' ใบ',
  red: (n) => 'ติดแดงยังไม่ยืนยัน ' + n + ' ใบ — ไม่ส่งออก',
  review: (n) => 'ต้องดู (ช่องบังคับไม่ครบ) ' + n + ' ใบ — ไม่ส่งออก',
  notExported: (n) => 'ไม่ส่งออก ' + n + ' ใบ (อย่างย่อ / ชนิดที่ไม่รองรับ)',
  errors: (n) => 'อ่านไม่ได้ ' + n + ' ใบ',
  branchWarn: (n) => n + ' ใบไม่พบสาขาผู้ขาย — จะขึ้นป้ายตรวจใน Quillon',
  hint: 'ไฟล์นี้นำเข้าที่ Quillon เมนู นำเข้า → รายงานภาษีซื้อ',
  save: 'บันทึก Excel',
  saveFilter: 'Excel',
  done: (n) => 'บันทึกแล้ว ' + n + ' ใบ',
  openFolder: 'เปิดโฟลเดอร์',
  nothing: 'ยังไม่มีใบที่พร้อมส่งออก',
};

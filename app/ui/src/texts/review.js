// Texts of the review screen's page viewer and field editors.

export const review = {
  edited: 'แก้แล้ว',
  reset: 'คืนค่าที่อ่านได้',
  cropTitle: 'ในภาพ',
  cropValue: 'ค่าในช่อง',
  cropNone: 'ไม่พบตำแหน่งในภาพ',
  cropLoading: 'กำลังตัดภาพ…',
  severity: { red: 'ธงแดง', yellow: 'ธงเหลือง', info: 'ข้อมูล' },
  zoomIn: 'ขยาย',
  zoomOut: 'ย่อ',
  zoomFit: 'พอดีความกว้าง',
  imageError: 'แสดงภาพไม่ได้',
};

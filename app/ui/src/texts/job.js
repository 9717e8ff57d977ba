// Texts of the job screen: adding files, their reading, the filters and the documents list.

export const job = {
  back: 'งานทั้งหมด',
  addFiles: 'เพิ่มไฟล์',
  addFolder: 'เพิ่มโฟลเดอร์',
  export: 'ส่งออก Excel',
  exportDisabled: 'ยังไม่มีใบที่พร้อมส่งออก',
  dropTitle: 'ลากไฟล์ หรือโฟลเดอร์มาวางที่นี่',
  dropHint: 'รองรับ PDF, JPG, PNG · โฟลเดอร์ย่อยลึกได้ 3 ชั้น',
  dropActive: 'ปล่อยเพื่อเพิ่มไฟล์',
  dropOr: 'หรือ',
  pickerFilter: 'เอกสาร (PDF / ภาพ)',
  // The counts of one add; duplicates and unsupported paths only when there are some.
  addResult: (added, duplicates, unsupported) => {
    const pieces = ['เพิ่ม ' + added + ' ไฟล์'];
    if (duplicates > 0) pieces.push('ซ้ำ ' + duplicates);
    if (unsupported > 0) pieces.push('ไม่รองรับ ' + unsupported);
    return pieces.join(' · ');
  },
  unsupportedList: (names) => 'ไฟล์ที่ไม่รองรับ: ' + names,
  unreadableList: (count, first) => 'เปิดไม่ได้ ' + count + ' ไฟล์ — ' + first,
  nothingAdded: 'ไม่มีไฟล์ใหม่',
  progressTitle: 'กำลังอ่านเอกสาร',
  progressDone: (finished, total) => 'อ่านแล้ว ' + finished + ' / ' + total + ' ไฟล์',
  // The page being read: the one after the last finished page, never past the last.
  progressPage: (name, done, total) => (total > 0 ? name + ' หน้า ' + Math.min(done + 1, total) + ' / ' + total : name),
  progressWaiting: 'รอโปรแกรมอ่านเอกสาร',
  cancelOcr: 'ยกเลิกการอ่าน',
  cancelled: 'ยกเลิกไฟล์ที่ยังรออยู่แล้ว (หน้าที่อ่านแล้วเก็บไว้)',
  queuedNoOcr: (queued) => queued + ' ไฟล์รออยู่ในคิว — จะถูกอ่านเมื่อโปรแกรมอ่านเอกสารพร้อม',
  fileErrors: (n) => 'ไฟล์ที่อ่านไม่ได้ ' + n + ' ไฟล์',
  cancelledFiles: (n) => 'ไฟล์ที่ยกเลิก ' + n + ' ไฟล์',
  fileCancelled: 'ยกเลิกแล้ว',
  requeue: 'อ่านใหม่',
  requeued: 'ส่งกลับเข้าคิวแล้ว',
  colStatus: 'สถานะ',
  colFile: 'ไฟล์',
  colKind: 'ชนิด',
  colSeller: 'ผู้ขาย',
  colInvoice: 'เลขที่ใบกำกับ',
  colTotal: 'ยอดรวม',
  page: (pageNo) => 'หน้า ' + pageNo,
  filterLabel: 'กรองตามสถานะ',
  emptyFilter: 'ไม่มีใบในกลุ่มนี้',
  emptyDocs: 'ยังไม่มีใบที่อ่านแล้ว',
  notFound: 'ไม่พบงานนี้ (อาจถูกลบแล้ว)',
};

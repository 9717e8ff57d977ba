// Every text the page shows, by group. A group maps a key to a text, a list of texts, or a function of a few
// values that gives a text.
import { status, statusHint, filter, fields, fieldHint, months } from './texts/shared.js';
import { review } from './texts/review.js';
import { jobs, newJob } from './texts/jobs.js';
import { job } from './texts/job.js';
import { exportTexts } from './texts/export.js';

export const texts = {
  app: {
    // The product name, drawn in two colours.
    brand: ['Tol', 'vane'],
    version: (version) => 'เวอร์ชัน ' + version,
    ocrReady: 'OCR พร้อม',
    ocrDown: 'OCR ใช้งานไม่ได้',
    ocrChecking: 'กำลังตรวจ OCR…',
    ocrDownBanner: (reason) => 'โปรแกรมอ่านเอกสาร (OCR) ใช้งานไม่ได้ — ' + reason,
    ocrDownHint: 'ยังสร้างงาน / เพิ่มไฟล์ได้ (ไฟล์จะรอในคิว) แต่จะยังไม่ถูกอ่านจนกว่าจะติดตั้งโปรแกรมใหม่ให้ครบ',
    unknownReason: 'ไม่ทราบสาเหตุ',
    allJobs: 'งานทั้งหมด',
    breadcrumb: 'breadcrumb',
  },
  common: {
    cancel: 'ยกเลิก',
    close: 'ปิด',
    closeToast: 'ปิดข้อความ',
    delete: 'ลบ',
    loading: 'กำลังโหลด…',
    retry: 'ลองใหม่',
    dash: '—',
    // What a failure shows when it carries no text of its own.
    failed: 'เกิดข้อผิดพลาด',
  },
  status,
  statusHint,
  filter,
  fields,
  fieldHint,
  months,
  review,
  jobs,
  newJob,
  job,
  export: exportTexts,
};

// Stand-in text table until the application frame's table takes this file's place; it joins the shared groups.
import { status, statusHint, filter, fields, fieldHint, months } from './texts/shared.js';

export const texts = {
  common: {
    cancel: 'ยกเลิก',
    close: 'ปิด',
    closeToast: 'ปิดข้อความ',
    delete: 'ลบ',
    loading: 'กำลังโหลด…',
    retry: 'ลองใหม่',
    dash: '—',
  },
  status,
  statusHint,
  filter,
  fields,
  fieldHint,
  months,
};

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addFilesToast } from '../../src/screens/job/addToast.js';

const result = ({ added = [], duplicates = [], unsupported = [], unreadable = [] }) =>
  ({ added, duplicates, unsupported, unreadable });

test('one toast sums up an add, the worst outcome first', () => {
  const cases = [
    // [what, result, kind, text]
    ['added, a duplicate and an unreadable file',
      result({ added: [11, 12], duplicates: ['/in/a.pdf'],
        unreadable: [{ path: '/in/sub/ใบ 1.pdf', reason: 'Permission denied (os error 13)' }] }),
      'error', 'เพิ่ม 2 ไฟล์ · ซ้ำ 1 — เปิดไม่ได้ 1 ไฟล์ — ใบ 1.pdf: Permission denied (os error 13)'],
    ['unreadable names only the first, by the number of them',
      result({ unsupported: ['/x/a.doc'], unreadable: [{ path: 'C:\\in\\b.pdf', reason: 'r1' }, { path: '/c.pdf', reason: 'r2' }] }),
      'error', 'เพิ่ม 0 ไฟล์ · ไม่รองรับ 1 — เปิดไม่ได้ 2 ไฟล์ — b.pdf: r1'],
    ['five unsupported files name three',
      result({ added: [1], unsupported: ['/a/1.doc', '/a/2.txt', '/a/3.zip', '/a/4.xls', '/a/5.gif'] }),
      'warning', 'เพิ่ม 1 ไฟล์ · ไม่รองรับ 5 — ไฟล์ที่ไม่รองรับ: 1.doc, 2.txt, 3.zip …'],
    ['three unsupported files are all named, with no ellipsis',
      result({ unsupported: ['/a/1.doc', '/a/2.txt', '/a/3.zip'] }),
      'warning', 'เพิ่ม 0 ไฟล์ · ไม่รองรับ 3 — ไฟล์ที่ไม่รองรับ: 1.doc, 2.txt, 3.zip'],
    ['files added', result({ added: [1, 2, 3], duplicates: ['/d.pdf'] }), 'success', 'เพิ่ม 3 ไฟล์ · ซ้ำ 1'],
    ['only duplicates', result({ duplicates: ['/d.pdf', '/e.pdf'] }), 'info', 'เพิ่ม 0 ไฟล์ · ซ้ำ 2'],
    ['nothing at all', result({}), 'info', 'ไม่มีไฟล์ใหม่'],
  ];
  for (const [what, answer, kind, text] of cases) {
    assert.deepEqual(addFilesToast(answer), { kind, text }, what);
  }
});

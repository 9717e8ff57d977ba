import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isValidTaxId, digitsOnly, errorFieldOf } from '../../src/lib/form.js';

test('isValidTaxId checks 13 digits and the check digit', () => {
  const cases = [
    ['0105555000005', true],
    ['3100101234566', true],
    ['1234567890121', true],
    ['0105555000004', false], // last digit off by one
    ['3100101234560', false],
    ['010555500000', false], // 12 digits
    ['01055550000050', false], // 14 digits
    ['010555500000a', false],
    ['0105555-00000', false],
    [' 0105555000005', false],
    ['๐๑๐๕๕๕๕๐๐๐๐๐๕', false], // Thai digits are not typed into the field
    ['', false],
    [null, false],
    [105555000005, false],
  ];
  for (const [text, expected] of cases) assert.equal(isValidTaxId(text), expected, String(text));
});

test('isValidTaxId: the check digit wraps from 10 to 0 and from 11 to 1', () => {
  // s = 2 → (11 − 2) mod 10 = 9.
  assert.equal(isValidTaxId('0000000000019'), true);
  // s = 0 → (11 − 0) mod 10 = 1.
  assert.equal(isValidTaxId('0000000000001'), true);
  assert.equal(isValidTaxId('0000000000000'), false);
  // s = 12 (d11 = 6) → s mod 11 = 1 → (11 − 1) mod 10 = 0.
  assert.equal(isValidTaxId('0000000000060'), true);
});

test('digitsOnly keeps at most the first max digits', () => {
  const cases = [
    ['0-1055-55000-00-5', 13, '0105555000005'],
    ['0105 5550 0000 5', 13, '0105555000005'],
    ['01055550000051234', 13, '0105555000005'],
    ['สาขา 00001', 5, '00001'],
    ['123456', 5, '12345'],
    ['abc', 13, ''],
    ['', 13, ''],
  ];
  for (const [text, max, expected] of cases) assert.equal(digitsOnly(text, max), expected, text);
});

test('errorFieldOf sends an error text to the form field it names', () => {
  const cases = [
    ['กรอกชื่อบริษัท', 'name'],
    ['ชื่อบริษัทหรือสาขาไม่ถูกต้อง', 'name'],
    ['เลขประจำตัวผู้เสียภาษีไม่ถูกต้อง (13 หลัก ตรวจหลักสุดท้ายไม่ผ่าน)', 'taxId'],
    ['สาขาต้องเป็นตัวเลข 5 หลัก', 'branch'],
    ['สาขาและเดือน', 'branch'],
    ['เดือนภาษีไม่ถูกต้อง', 'month'],
    ['database is locked', 'form'],
    ['', 'form'],
    [null, 'form'],
  ];
  for (const [text, expected] of cases) assert.equal(errorFieldOf(text), expected, String(text));
});

// The export time is read as UTC and shown in the computer's time zone; these cases are written for UTC+7.
process.env.TZ = 'Asia/Bangkok';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  parseMonth,
  formatMonth,
  monthValue,
  previousMonth,
  monthOptions,
  groupByYear,
  formatExportedAt,
} from '../../src/lib/month.js';

test('parseMonth reads exactly YYYY-MM with a month from 1 to 12', () => {
  const cases = [
    ['2025-03', { year: 2025, month: 3 }],
    ['1999-12', { year: 1999, month: 12 }],
    ['2025-01', { year: 2025, month: 1 }],
    ['2025-00', null],
    ['2025-13', null],
    ['2025-3', null],
    ['25-03', null],
    ['2025-03-01', null],
    [' 2025-03', null],
    ['2025/03', null],
    ['๒๕๖๘-๐๓', null],
    ['', null],
    [null, null],
    [undefined, null],
    [202503, null],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseMonth(text), expected, String(text));
});

test('formatMonth gives the Thai month name and the Buddhist-era year, else the text unchanged', () => {
  const cases = [
    ['2025-03', false, 'มี.ค. 2568'],
    ['2025-01', false, 'ม.ค. 2568'],
    ['2025-12', false, 'ธ.ค. 2568'],
    ['2024-01', true, 'มกราคม 2567'],
    ['2024-02', true, 'กุมภาพันธ์ 2567'],
    ['2024-12', true, 'ธันวาคม 2567'],
    ['2025-13', false, '2025-13'],
    ['2025-13', true, '2025-13'],
    ['มี.ค. 2568', false, 'มี.ค. 2568'],
    ['', false, ''],
  ];
  for (const [text, full, expected] of cases) assert.equal(formatMonth(text, full), expected, `${text} ${full}`);
  assert.equal(formatMonth('2025-03'), 'มี.ค. 2568', 'short by default');
});

test('monthValue pads the month to two digits', () => {
  const cases = [
    [2025, 3, '2025-03'],
    [2025, 9, '2025-09'],
    [2025, 10, '2025-10'],
    [2025, 12, '2025-12'],
  ];
  for (const [year, month, expected] of cases) assert.equal(monthValue(year, month), expected);
});

test('previousMonth steps back one month by the local calendar, across the new year', () => {
  const cases = [
    [new Date(2025, 0, 15), '2024-12'],
    [new Date(2025, 0, 1, 0, 30), '2024-12'], // still 31 December in UTC
    [new Date(2025, 2, 31), '2025-02'],
    [new Date(2025, 11, 31, 23, 59), '2025-11'],
    [new Date(2025, 9, 1), '2025-09'],
  ];
  for (const [date, expected] of cases) assert.equal(previousMonth(date), expected, date.toString());
});

test('monthOptions on 15 January 2025: next month first, 38 entries back to January 2022', () => {
  const options = monthOptions(new Date(2025, 0, 15));
  assert.equal(options.length, 38);
  assert.deepEqual(options[0], { value: '2025-02', label: 'ก.พ. 2568', year: 2568 });
  assert.deepEqual(options[1], { value: '2025-01', label: 'ม.ค. 2568', year: 2568 });
  assert.deepEqual(options[2], { value: '2024-12', label: 'ธ.ค. 2567', year: 2567 });
  assert.deepEqual(options[37], { value: '2022-01', label: 'ม.ค. 2565', year: 2565 });
  // The dialog's default month is one of the options.
  assert.ok(options.some((option) => option.value === previousMonth(new Date(2025, 0, 15))));
  // Every month appears once, newest first.
  const values = options.map((option) => option.value);
  assert.deepEqual([...values].sort().reverse(), values);
  assert.equal(new Set(values).size, 38);
});

test('monthOptions in December starts in January of the next year', () => {
  const options = monthOptions(new Date(2025, 11, 15));
  assert.deepEqual(options[0], { value: '2026-01', label: 'ม.ค. 2569', year: 2569 });
  assert.deepEqual(options[1], { value: '2025-12', label: 'ธ.ค. 2568', year: 2568 });
  assert.equal(options.at(-1).value, '2022-12');
});

test('monthOptions takes how far back to go', () => {
  const options = monthOptions(new Date(2025, 5, 1), 2);
  assert.deepEqual(
    options.map((option) => option.value),
    ['2025-07', '2025-06', '2025-05', '2025-04'],
  );
});

test('groupByYear groups consecutive entries of one year and keeps the order', () => {
  const groups = groupByYear(monthOptions(new Date(2025, 0, 15)));
  assert.deepEqual(
    groups.map((group) => [group.year, group.options.length]),
    [[2568, 2], [2567, 12], [2566, 12], [2565, 12]],
  );
  assert.deepEqual(groups[0].options.map((option) => option.value), ['2025-02', '2025-01']);
  assert.equal(groups[3].options.at(-1).value, '2022-01');

  // A year that comes back after another starts a group of its own.
  const interleaved = [{ year: 2568 }, { year: 2567 }, { year: 2568 }];
  assert.deepEqual(groupByYear(interleaved).map((group) => group.year), [2568, 2567, 2568]);
  assert.deepEqual(groupByYear([]), []);
});

test('formatExportedAt shows a UTC time in local time with a Thai date', () => {
  const cases = [
    ['2025-03-05 07:07:00', '5 มี.ค. 2568 14:07'],
    ['2025-03-05T07:07:00', '5 มี.ค. 2568 14:07'],
    ['2025-03-05 07:07', '5 มี.ค. 2568 14:07'],
    ['2025-03-05T07:07:00.123Z', '5 มี.ค. 2568 14:07'],
    // Seven hours later is already the next day, month and year.
    ['2024-12-31 20:30:00', '1 ม.ค. 2568 03:30'],
    ['2025-01-10 00:00:00', '10 ม.ค. 2568 07:00'],
  ];
  for (const [text, expected] of cases) assert.equal(formatExportedAt(text), expected, text);
});

test('formatExportedAt gives nothing for an empty time and any other text unchanged', () => {
  assert.equal(formatExportedAt(''), null);
  assert.equal(formatExportedAt(null), null);
  assert.equal(formatExportedAt(undefined), null);
  const unchanged = [
    'ยังไม่ส่งออก',
    '2025-03-05',
    '2025-03-05 7:07',
    '05/03/2025 07:07',
    '2025-02-30 07:07:00',
    '2025-13-05 07:07:00',
    '2025-03-05 24:00:00',
    '2025-03-05 07:60:00',
    '2025-03-05 07:07:61',
  ];
  for (const text of unchanged) assert.equal(formatExportedAt(text), text, text);
});

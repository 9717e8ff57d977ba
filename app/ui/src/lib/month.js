// Tax months ("2025-03") and the export time, shown with Thai month names and Buddhist-era years.
import { months } from '../texts/shared.js';

const buddhistEraOffset = 543;

const pad2 = (n) => String(n).padStart(2, '0');

// { year, month } of a "YYYY-MM" text, or null for anything else.
export function parseMonth(text) {
  const m = typeof text === 'string' ? /^(\d{4})-(\d{2})$/.exec(text) : null;
  if (!m) return null;
  const year = Number(m[1]);
  const month = Number(m[2]);
  return month >= 1 && month <= 12 ? { year, month } : null;
}

// "2025-03" → "มี.ค. 2568" (full: "มีนาคม 2568"); any other text comes back unchanged.
export function formatMonth(text, full = false) {
  const parsed = parseMonth(text);
  if (!parsed) return text;
  const names = full ? months.full : months.short;
  return `${names[parsed.month - 1]} ${parsed.year + buddhistEraOffset}`;
}

export function monthValue(year, month) {
  return `${year}-${pad2(month)}`;
}

// The month before the date's month, by the local calendar.
export function previousMonth(date) {
  const month = date.getMonth() + 1;
  return month === 1 ? monthValue(date.getFullYear() - 1, 12) : monthValue(date.getFullYear(), month - 1);
}

// Newest first: next month, this month and the `back` months before this month.
export function monthOptions(now, back = 36) {
  let year = now.getFullYear();
  let month = now.getMonth() + 2;
  if (month > 12) {
    month = 1;
    year += 1;
  }
  const options = [];
  for (let i = 0; i < back + 2; i++) {
    const beYear = year + buddhistEraOffset;
    options.push({ value: monthValue(year, month), label: `${months.short[month - 1]} ${beYear}`, year: beYear });
    month -= 1;
    if (month === 0) {
      month = 12;
      year -= 1;
    }
  }
  return options;
}

// Consecutive options of one Buddhist-era year form one group; the order stays.
export function groupByYear(options) {
  const groups = [];
  for (const option of options) {
    const last = groups[groups.length - 1];
    if (last && last.year === option.year) last.options.push(option);
    else groups.push({ year: option.year, options: [option] });
  }
  return groups;
}

// The backend's export time is UTC ("2025-03-05 07:07:00" or "2025-03-05T07:07"); it is shown in local time as
// "5 มี.ค. 2568 14:07". Empty gives null (the caller shows a dash); any other text comes back unchanged.
export function formatExportedAt(text) {
  if (text == null || text === '') return null;
  const m = typeof text === 'string' ? /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2}))?/.exec(text) : null;
  if (!m) return text;
  const [year, month, day, hour, minute, second = 0] = m.slice(1).map((part) => Number(part ?? 0));
  const time = new Date(Date.UTC(year, month - 1, day, hour, minute, second));
  // Date.UTC rolls impossible values over (31 February, 25 o'clock); such a text is not a time.
  const readBack = [time.getUTCFullYear(), time.getUTCMonth() + 1, time.getUTCDate(), time.getUTCHours(),
    time.getUTCMinutes(), time.getUTCSeconds()];
  if (readBack.join() !== [year, month, day, hour, minute, second].join()) return text;
  return `${time.getDate()} ${months.short[time.getMonth()]} ${time.getFullYear() + buddhistEraOffset} `
    + `${pad2(time.getHours())}:${pad2(time.getMinutes())}`;
}

// Checks and input filters of the new-job form.

// Thirteen digits whose last digit is the check digit of the first twelve.
export function isValidTaxId(text) {
  if (typeof text !== 'string' || !/^\d{13}$/.test(text)) return false;
  let sum = 0;
  for (let i = 0; i < 12; i++) sum += Number(text[i]) * (13 - i);
  return (11 - (sum % 11)) % 10 === Number(text[12]);
}

// Keeps the digits of a typed or pasted text, at most `max` of them.
export function digitsOnly(text, max) {
  return (text ?? '').replace(/\D/g, '').slice(0, max);
}

// The backend's error texts name the field they are about; the first word found decides.
const errorFieldWords = [
  ['ชื่อบริษัท', 'name'],
  ['เลขประจำตัวผู้เสียภาษี', 'taxId'],
  ['สาขา', 'branch'],
  ['เดือน', 'month'],
];

export function errorFieldOf(text) {
  const found = errorFieldWords.find(([word]) => (text ?? '').includes(word));
  return found ? found[1] : 'form';
}

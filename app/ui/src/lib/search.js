// The search box of the jobs list and the client picker: a name or a tax id.

// The query matches when the name contains it (ignoring case), or when the query is a run of digits
// (blanks and hyphens aside, as in a pasted "01-05") that the tax id contains.
export function matchesSearch(name, taxId, query) {
  const q = (query ?? '').trim().toLowerCase();
  if (q === '') return true;
  if ((name ?? '').toLowerCase().includes(q)) return true;
  const digits = q.replace(/[\s-]/g, '');
  return /^\d+$/.test(digits) && (taxId ?? '').includes(digits);
}

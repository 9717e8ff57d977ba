// The review screen's rules that need no page: which documents it walks through and in which order, which
// fields the flags concern, the cache of page images and the throttle of its reloads.
import { inFilter } from '../../lib/status.js';
import { fieldOrder } from './fieldOrder.js';

// The ids to walk through: the previous ids whose documents still exist, in their order, then every other
// document under the filter, in the documents' order. The user's working order stays put while statuses change.
export function reviewList(previousIds, documents, filter) {
  const existing = new Set(documents.map((doc) => doc.id));
  const ids = previousIds.filter((id) => existing.has(id));
  const listed = new Set(ids);
  for (const doc of documents) {
    if (!listed.has(doc.id) && inFilter(doc.status, filter)) {
      ids.push(doc.id);
      listed.add(doc.id);
    }
  }
  return ids;
}

// The current document always stands in the list: at its head when it was not there.
export function keepListed(ids, currentId) {
  return ids.includes(currentId) ? ids : [currentId, ...ids];
}

// The id `step` places from the current one, or null beyond either end; from an id not in the list, the first.
export function stepInList(ids, currentId, step) {
  const at = ids.indexOf(currentId);
  if (at < 0) return ids.length > 0 ? ids[0] : null;
  const to = at + step;
  return to >= 0 && to < ids.length ? ids[to] : null;
}

// A flag that still asks for the user: a red one not confirmed, or any yellow one.
export function activeFlag(flag) {
  return (flag.severity === 'red' && !flag.confirmed) || flag.severity === 'yellow';
}

// Field name to `red` or `yellow` from the active flags; `table` maps a field name to the codes that concern it.
export function fieldSeverities(flags, table) {
  const severity = {};
  for (const flag of flags) {
    if (!activeFlag(flag)) continue;
    for (const name of fieldOrder) {
      if (!table[name]?.includes(flag.code)) continue;
      if (flag.severity === 'red') severity[name] = 'red';
      else if (severity[name] !== 'red') severity[name] = 'yellow';
    }
  }
  return severity;
}

// The field that a document opens on: the first with a severity, else the invoice number.
export function firstFlaggedField(flags, table) {
  const severity = fieldSeverities(flags, table);
  return fieldOrder.find((name) => severity[name]) ?? 'invoice_no';
}

// The first field that a flag code concerns, or null.
export function fieldOfFlag(code, table) {
  return fieldOrder.find((name) => table[name]?.includes(code)) ?? null;
}

// The page images kept for moving back and forth: a Map from document id, oldest first.
export const IMAGE_CACHE_SIZE = 6;

// Stores an image as the newest entry and drops the oldest beyond the size. Reading leaves the order alone.
export function cachePut(cache, id, image, size = IMAGE_CACHE_SIZE) {
  cache.delete(id);
  cache.set(id, image);
  while (cache.size > size) cache.delete(cache.keys().next().value);
  return cache;
}

// A crop is asked again when the field's place on the page changes.
export function cropKey(docId, field, quad) {
  return `${docId}:${field}:${JSON.stringify(quad ?? null)}`;
}

// A document that the reviewed mark settles: only yellow flags stand between it and ready.
export function markable(detail) {
  return Boolean(detail) && detail.status === 'review' && detail.exportable && !detail.reviewed;
}

// The list row of a document after an operation answered with its detail.
export function rowWithDetail(row, detail) {
  return {
    ...row,
    status: detail.status,
    exportable: detail.exportable,
    reviewed: detail.reviewed,
    seller_name: detail.fields?.seller_name?.value ?? null,
    invoice_no: detail.fields?.invoice_no?.value ?? null,
    seller_branch: detail.fields?.seller_branch?.value ?? null,
    total_display: detail.fields?.total?.value ?? null,
  };
}

// Runs the commit functions in turn; false as soon as one fails.
export async function commitAll(commits) {
  for (const commit of commits) {
    if (!(await commit())) return false;
  }
  return true;
}

// Worker events that change the job's lists: every event of the job but the start of a file, and any idle.
export function reloadsFor(event, jobId) {
  return event?.type === 'idle' || (event?.job_id === jobId && event?.type !== 'file_started');
}


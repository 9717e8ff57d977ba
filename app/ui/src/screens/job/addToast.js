// The one toast that sums up an add of files: { kind, text }.
import { baseName } from '../../lib/files.js';
import { texts } from '../../texts.js';

const namedUnsupported = 3;

// `result` is the backend's answer: added (ids), duplicates and unsupported (paths), unreadable ({path, reason}).
export function addFilesToast(result) {
  const added = result?.added ?? [];
  const duplicates = result?.duplicates ?? [];
  const unsupported = result?.unsupported ?? [];
  const unreadable = result?.unreadable ?? [];
  const t = texts.job;
  const summary = t.addResult(added.length, duplicates.length, unsupported.length);
  if (unreadable.length > 0) {
    const [first] = unreadable;
    return {
      kind: 'error',
      text: `${summary} — ${t.unreadableList(unreadable.length, baseName(first.path))}: ${first.reason}`,
    };
  }
  if (unsupported.length > 0) {
    const names = unsupported.slice(0, namedUnsupported).map(baseName).join(', ');
    const more = unsupported.length > namedUnsupported ? ' …' : '';
    return { kind: 'warning', text: `${summary} — ${t.unsupportedList(names)}${more}` };
  }
  if (added.length > 0) return { kind: 'success', text: summary };
  if (duplicates.length > 0) return { kind: 'info', text: summary };
  return { kind: 'info', text: t.nothingAdded };
}

// The job screen's keyboard shortcuts, as actions: { type: 'pick', folder }, { type: 'export' },
// { type: 'filter', key }, { type: 'back' }, or null for a key the screen leaves alone.
import { isTyping, keyIs } from '../../shortcuts.js';
import { filterKeys } from '../../lib/status.js';

export function jobShortcut(event) {
  if (event.ctrlKey && !event.altKey && keyIs(event, 'o')) return { type: 'pick', folder: event.shiftKey === true };
  if (event.ctrlKey && keyIs(event, 'e')) return { type: 'export' };
  if (event.altKey) {
    // Alt+1 to Alt+6, in the order of the filter keys.
    const place = filterKeys.findIndex((_, i) => keyIs(event, String(i + 1)));
    if (place >= 0) return { type: 'filter', key: filterKeys[place] };
  }
  if (keyIs(event, 'Escape') && !isTyping(event)) return { type: 'back' };
  return null;
}

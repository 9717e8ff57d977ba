// The jobs list without its view: the search, the names of a job and the shortcut of the screen.
import { formatMonth } from '../lib/month.js';
import { matchesSearch } from '../lib/search.js';
import { keyIs } from '../shortcuts.js';

// The jobs that the search keeps, in the backend's order.
export function visibleJobs(jobs, query) {
  return jobs.filter((job) => matchesSearch(job.client_name, job.client_tax_id, query));
}

// A job as the user names it: its client and its tax month, as in "บริษัท ก มี.ค. 2568".
export function jobName(job) {
  return `${job.client_name} ${formatMonth(job.month)}`;
}

// Ctrl+N, on any keyboard layout (the Thai one gives the key "ื" on the N key).
export function isNewJobKey(event) {
  return event.ctrlKey === true && event.altKey !== true && event.metaKey !== true && keyIs(event, 'n');
}

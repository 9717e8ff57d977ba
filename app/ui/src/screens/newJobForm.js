// The new-job form without its view: its state and changes, its checks, and its one submission at a time.
import { errorText } from '../api.js';
import { digitsOnly, errorFieldOf, isValidTaxId } from '../lib/form.js';
import { previousMonth } from '../lib/month.js';
import { matchesSearch } from '../lib/search.js';
import { texts } from '../texts.js';

export const taxIdDigits = 13;
export const branchDigits = 5;
const headOffice = '00000';

// The form as it stands each time the dialog opens on `today`: the clients loading, nothing typed, the head
// office as branch and the month before this one as tax month.
export function freshForm(today) {
  return {
    clients: null,
    mode: 'existing',
    search: '',
    selectedId: null,
    name: '',
    taxId: '',
    branch: headOffice,
    month: previousMonth(today),
    errors: {},
    busy: false,
  };
}

function without(errors, place) {
  if (!(place in errors)) return errors;
  const rest = { ...errors };
  delete rest[place];
  return rest;
}

export function formReducer(form, action) {
  switch (action.type) {
    case 'open':
      return freshForm(action.today);
    // With no client yet there is nothing to pick from: the form starts on a new client.
    case 'clientsLoaded':
      return { ...form, clients: action.clients, mode: action.clients.length > 0 ? 'existing' : 'new' };
    case 'clientsFailed':
      return { ...form, clients: [], mode: 'new', errors: { form: action.text } };
    case 'mode':
      return { ...form, mode: action.mode, errors: {} };
    case 'search':
      return { ...form, search: action.text };
    case 'select':
      return { ...form, selectedId: action.id };
    case 'name':
      return { ...form, name: action.text };
    case 'taxId':
      return { ...form, taxId: digitsOnly(action.text, taxIdDigits), errors: without(form.errors, 'taxId') };
    case 'branch':
      return { ...form, branch: digitsOnly(action.text, branchDigits) };
    case 'month':
      return { ...form, month: action.value, errors: without(form.errors, 'month') };
    // A submission replaces every error by the checks' findings, and goes on only without any.
    case 'checked':
      return { ...form, errors: action.errors, busy: Object.keys(action.errors).length === 0 };
    case 'failed':
      return { ...form, errors: { [errorFieldOf(action.text)]: action.text }, busy: false };
    case 'settled':
      return { ...form, busy: false };
    default:
      return form;
  }
}

// The errors by place that keep the form from being sent for the client `clientId`; empty when it may go.
// The same rules as the backend's, so that most mistakes show without asking it.
export function formErrors(form, clientId) {
  if (form.mode === 'existing') return clientId == null ? { client: texts.newJob.pickClient } : {};
  const errors = {};
  if (form.name.trim() === '') errors.name = texts.newJob.nameMissing;
  if (!isValidTaxId(form.taxId)) errors.taxId = texts.newJob.taxIdBad;
  if (!/^\d{5}$/.test(form.branch)) errors.branch = texts.newJob.branchBad;
  return errors;
}

// Creates the job: a new client is saved first and its id taken. Gives the new job's id.
export async function sendForm(api, form, clientId) {
  const id = form.mode === 'existing'
    ? clientId
    : await api.upsertClient(form.name.trim(), form.taxId, form.branch);
  return api.createJob(id, form.month);
}

// The submission of the form, one at a time: a request while one is running (the two clicks that come before a
// double click's own event, Enter pressed again) is dropped, so exactly one job is asked for. `clientId` is the
// double-clicked client; else the selected one counts. `getForm` gives the form as it stands now.
export function createSubmitter({ api, getForm, dispatch, onCreated }) {
  let running = false;
  return async function submit(clientId = null) {
    if (running) return;
    const form = getForm();
    const id = clientId ?? form.selectedId;
    const errors = formErrors(form, id);
    dispatch({ type: 'checked', errors });
    if (Object.keys(errors).length > 0) return;
    running = true;
    let jobId;
    try {
      jobId = await sendForm(api, form, id);
    } catch (error) {
      dispatch({ type: 'failed', text: errorText(error) });
      return;
    } finally {
      running = false;
    }
    dispatch({ type: 'settled' });
    onCreated(jobId);
  };
}

// The clients that the search keeps, in the backend's order.
export function listedClients(clients, search) {
  return (clients ?? []).filter((client) => matchesSearch(client.name, client.tax_id, search));
}

// What the client list says when it lists nobody: no client matches, or there is no client at all.
export function noClientText(clients) {
  return (clients ?? []).length > 0 ? texts.newJob.noMatch : texts.newJob.noClients;
}

// What stands under the tax id: its error; else, once all 13 digits are typed, whether they pass the check;
// else how many digits are typed so far.
export function taxIdNote(taxId, error) {
  if (error) return { kind: 'error', text: error };
  if (taxId.length === taxIdDigits) {
    return isValidTaxId(taxId)
      ? { kind: 'ok', text: texts.newJob.taxIdOk }
      : { kind: 'error', text: texts.newJob.taxIdBad };
  }
  return { kind: 'count', text: `${taxId.length} / ${taxIdDigits}` };
}

// The tax-id input is marked invalid while it has an error or holds 13 digits that fail the check.
export function taxIdInvalid(taxId, error) {
  return Boolean(error) || (taxId.length === taxIdDigits && !isValidTaxId(taxId));
}

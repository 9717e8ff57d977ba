import { useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../api.js';
import { Button } from '../components/Button.jsx';
import { FieldError } from '../components/feedback.jsx';
import { Modal } from '../components/Modal.jsx';
import { Spinner } from '../components/Spinner.jsx';
import { IconCheck, IconOctagonAlert } from '../icons.jsx';
import { digitsOnly } from '../lib/form.js';
import { stepIndex } from '../lib/listNav.js';
import { groupByYear, monthOptions } from '../lib/month.js';
import { texts } from '../texts.js';
import {
  branchDigits,
  createSubmitter,
  formReducer,
  freshForm,
  listedClients,
  noClientText,
  taxIdDigits,
  taxIdInvalid,
  taxIdNote,
} from './newJobForm.js';
import './jobs.css';

const t = texts.newJob;

function ModeTabs({ mode, onChoose }) {
  const tab = (key, label) => (
    <button type="button" role="tab" aria-selected={mode === key ? 'true' : 'false'} data-testid={`client-mode-${key}`}
      class={mode === key ? 'mode-tab mode-tab--on' : 'mode-tab'} onClick={() => onChoose(key)}>
      {label}
    </button>
  );
  return (
    <div class="mode-tabs" role="tablist" aria-label={t.client}>
      {tab('existing', t.existing)}
      {tab('new', t.add)}
    </div>
  );
}

// The clients that the search keeps, as radio buttons. Arrow keys select the next or previous client and
// move the focus there; a double click selects and submits at once.
function ClientPicker({ form, dispatch, searchRef, onSubmit }) {
  const listRef = useRef(null);
  const listed = listedClients(form.clients, form.search);
  const error = form.errors.client;

  const selectAndFocus = (client) => {
    dispatch({ type: 'select', id: client.id });
    listRef.current?.querySelector(`[data-client="${client.id}"]`)?.focus();
  };
  const onSearchKey = (event) => {
    if (event.key !== 'ArrowDown' || listed.length === 0) return;
    event.preventDefault();
    selectAndFocus(listed[0]);
  };
  // The browser's own arrow keys on radios wrap around the group; the list moves one step and stops at its ends.
  const onEntryKey = (event, index) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const next = stepIndex(index, listed.length, event.key);
    if (next !== null) selectAndFocus(listed[next]);
  };

  return (
    <>
      <input ref={searchRef} type="search" class="text-input" data-testid="client-search" placeholder={t.search}
        aria-label={t.search} value={form.search} onInput={(e) => dispatch({ type: 'search', text: e.currentTarget.value })}
        onKeyDown={onSearchKey} />
      <div ref={listRef} class={error ? 'client-list client-list--bad' : 'client-list'} role="radiogroup"
        aria-label={t.client} aria-invalid={error ? 'true' : undefined}>
        {listed.length === 0 && <p class="client-list__none">{noClientText(form.clients)}</p>}
        {listed.map((client, index) => (
          <label key={client.id}
            class={form.selectedId === client.id ? 'client-entry client-entry--on' : 'client-entry'}
            onDblClick={() => onSubmit(client.id)}>
            <input type="radio" name="client" class="client-entry__radio" value={client.id}
              data-testid={`client-${client.id}`} data-client={client.id} checked={form.selectedId === client.id}
              onChange={() => dispatch({ type: 'select', id: client.id })} onKeyDown={(e) => onEntryKey(e, index)} />
            <span class="client-entry__text">
              <span class="client-entry__name">{client.name}</span>
              <span class="client-entry__ids">{client.tax_id} · {client.branch}</span>
            </span>
          </label>
        ))}
      </div>
      <FieldError text={error} />
    </>
  );
}

function TaxIdNote({ taxId, error }) {
  const note = taxIdNote(taxId, error);
  if (note.kind === 'error') return <FieldError text={note.text} />;
  if (note.kind === 'ok') {
    return (
      <p class="field-note field-note--ok">
        <IconCheck size={13} />
        {note.text}
      </p>
    );
  }
  return <p class="field-note">{note.text}</p>;
}

// Keeps only the digits an input may hold, in the input itself too: a key that adds nothing (a 14th digit,
// a letter) leaves the form as it was, so nothing would draw the input again.
function digitsInput(event, dispatch, type, max) {
  const input = event.currentTarget;
  const value = digitsOnly(input.value, max);
  if (input.value !== value) input.value = value;
  dispatch({ type, text: value });
}

function NewClientFields({ form, dispatch, nameRef }) {
  const { errors } = form;
  return (
    <div class="new-client">
      <div class="form-field new-client__name">
        <label class="form-label" for="new-client-name">{t.name}</label>
        <input ref={nameRef} id="new-client-name" type="text" class="text-input" data-testid="client-new-name"
          value={form.name} aria-invalid={errors.name ? 'true' : undefined}
          onInput={(e) => dispatch({ type: 'name', text: e.currentTarget.value })} />
        <FieldError text={errors.name} />
      </div>
      <div class="form-field">
        <label class="form-label" for="new-client-taxid">
          {t.taxId} <span class="form-label__plain">({t.taxIdHint})</span>
        </label>
        <input id="new-client-taxid" type="text" inputMode="numeric" autocomplete="off"
          class="text-input text-input--taxid" data-testid="client-new-taxid" value={form.taxId}
          aria-invalid={taxIdInvalid(form.taxId, errors.taxId) ? 'true' : undefined}
          onInput={(e) => digitsInput(e, dispatch, 'taxId', taxIdDigits)} />
        <TaxIdNote taxId={form.taxId} error={errors.taxId} />
      </div>
      <div class="form-field">
        <label class="form-label" for="new-client-branch">{t.branch}</label>
        <input id="new-client-branch" type="text" inputMode="numeric" autocomplete="off"
          class="text-input text-input--mono" data-testid="client-new-branch" value={form.branch}
          aria-invalid={errors.branch ? 'true' : undefined}
          onInput={(e) => digitsInput(e, dispatch, 'branch', branchDigits)} />
        {errors.branch ? <FieldError text={errors.branch} /> : <p class="field-note">{t.branchHint}</p>}
      </div>
    </div>
  );
}

// The dialog in which the user picks a client (or enters a new one) and a tax month, and creates the job.
// `onCreated` receives the new job's id.
export function NewJobDialog({ open, onClose, onCreated }) {
  const [options] = useState(() => monthOptions(new Date()));
  const groups = useMemo(() => groupByYear(options), [options]);
  const [form, dispatch] = useReducer(formReducer, null, () => freshForm(new Date()));
  const formRef = useRef(form);
  formRef.current = form;
  const onCreatedRef = useRef(onCreated);
  onCreatedRef.current = onCreated;
  const searchRef = useRef(null);
  const nameRef = useRef(null);

  const submit = useMemo(
    () =>
      createSubmitter({
        api,
        getForm: () => formRef.current,
        dispatch,
        onCreated: (jobId) => onCreatedRef.current(jobId),
      }),
    [],
  );

  // Each opening starts the form over and asks for the clients; an answer for an earlier opening is dropped.
  const opening = useRef(0);
  useLayoutEffect(() => {
    if (!open) return undefined;
    const current = ++opening.current;
    dispatch({ type: 'open', today: new Date() });
    api.listClients().then(
      (clients) => {
        if (current === opening.current) dispatch({ type: 'clientsLoaded', clients: clients ?? [] });
      },
      (error) => {
        if (current === opening.current) dispatch({ type: 'clientsFailed', text: errorText(error) });
      },
    );
    return () => {
      opening.current += 1;
    };
  }, [open]);

  // Once the clients are there, and whenever the mode changes, the focus goes to where the user types first;
  // after the current event, so that a click on a tab does not take it back.
  const loaded = form.clients !== null;
  useEffect(() => {
    if (!open || !loaded) return undefined;
    const timer = setTimeout(() => (form.mode === 'existing' ? searchRef : nameRef).current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [open, loaded, form.mode]);

  const onSubmit = (event) => {
    event.preventDefault();
    submit();
  };

  const footer = (
    <>
      {form.errors.form && (
        <p class="form-alert" role="alert">
          <IconOctagonAlert size={14} />
          <span>{form.errors.form}</span>
        </p>
      )}
      <Button onClick={onClose}>{texts.common.cancel}</Button>
      <Button variant="primary" busy={form.busy} data-testid="job-create" onClick={() => submit()}>
        {t.create}
      </Button>
    </>
  );

  return (
    <Modal open={open} onClose={onClose} title={t.title} width="36rem" testid="new-job-dialog" footer={footer}>
      <form class="new-job" noValidate onSubmit={onSubmit}>
        <fieldset class="new-job__client">
          <legend class="form-label">{t.client}</legend>
          <p class="new-job__hint" data-testid="client-hint">
            {t.clientHint.split(' — ').map((line) => (
              <span key={line}>{line}</span>
            ))}
          </p>
          <ModeTabs mode={form.mode} onChoose={(mode) => dispatch({ type: 'mode', mode })} />
          {!loaded ? (
            <p class="new-job__loading">
              <Spinner />
              {texts.common.loading}
            </p>
          ) : form.mode === 'existing' ? (
            <ClientPicker form={form} dispatch={dispatch} searchRef={searchRef} onSubmit={submit} />
          ) : (
            <NewClientFields form={form} dispatch={dispatch} nameRef={nameRef} />
          )}
        </fieldset>
        <div class="form-field new-job__month">
          <label class="form-label" for="new-job-month">{t.month}</label>
          <select id="new-job-month" class="text-input" data-testid="job-month" value={form.month}
            aria-invalid={form.errors.month ? 'true' : undefined}
            onChange={(e) => dispatch({ type: 'month', value: e.currentTarget.value })}>
            {groups.map((group) => (
              <optgroup key={group.year} label={String(group.year)}>
                {group.options.map((option) => (
                  <option key={option.value} value={option.value}>
                    {option.label}
                  </option>
                ))}
              </optgroup>
            ))}
          </select>
          <FieldError text={form.errors.month} />
        </div>
        {/* Enter in any input submits the form through this button. */}
        <button type="submit" class="sr-only" tabIndex={-1} aria-hidden="true" />
      </form>
    </Modal>
  );
}

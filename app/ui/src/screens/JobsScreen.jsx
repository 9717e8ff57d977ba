import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../api.js';
import { Button, IconButton, Kbd } from '../components/Button.jsx';
import { CountBadge } from '../components/badges.jsx';
import { EmptyState, LoadError, SkeletonRows } from '../components/feedback.jsx';
import { ConfirmDialog } from '../components/Modal.jsx';
import { useToast } from '../components/toast.jsx';
import { IconBin, IconFolderOpen, IconPlus, IconSearch } from '../icons.jsx';
import { stepIndex } from '../lib/listNav.js';
import { formatExportedAt, formatMonth } from '../lib/month.js';
import { isTyping, useShortcuts } from '../shortcuts.js';
import { texts } from '../texts.js';
import { isNewJobKey, jobName, visibleJobs } from './jobsList.js';
import { NewJobDialog } from './NewJobDialog.jsx';
import './jobs.css';

const t = texts.jobs;
const columnCount = 9;

// A count that needs attention stands out as a badge; zero stays a quiet grey figure.
function CountCell({ value, tone }) {
  return <td class="num">{value > 0 ? <CountBadge tone={tone}>{value}</CountBadge> : <span class="zero">0</span>}</td>;
}

function JobRow({ job, onOpen, onDelete, onKeyDown }) {
  const exported = formatExportedAt(job.exported_at);
  // The delete button keeps its clicks and keys to itself: they must not open the job.
  const keep = (event) => event.stopPropagation();
  return (
    <tr class="job-row" tabIndex={0} data-job-row data-testid={`job-row-${job.id}`} onClick={() => onOpen(job)}
      onKeyDown={onKeyDown}>
      <td class="job-row__client">{job.client_name}</td>
      <td class="mono">{job.client_tax_id}</td>
      <td>{formatMonth(job.month)}</td>
      <td class="num">{job.files}</td>
      <td class="num">{job.documents}</td>
      <CountCell value={job.needs_review} tone="review" />
      <CountCell value={job.exportable} tone="ready" />
      <td>{exported ?? texts.common.dash}</td>
      <td class="job-row__actions">
        <IconButton icon={<IconBin />} label={t.deleteJob(jobName(job))} class="job-row__delete"
          data-testid={`delete-job-${job.id}`} onKeyDown={keep}
          onClick={(event) => {
            keep(event);
            onDelete(job);
          }} />
      </td>
    </tr>
  );
}

function JobsTable({ jobs, onOpen, onDelete }) {
  const bodyRef = useRef(null);
  const onRowKey = (event, index) => {
    if (event.target !== event.currentTarget || isTyping(event)) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      onOpen(jobs[index]);
      return;
    }
    const next = stepIndex(index, jobs.length, event.key);
    if (next === null) return;
    event.preventDefault();
    bodyRef.current?.querySelectorAll('[data-job-row]')[next]?.focus();
  };
  return (
    <table class="jobs-table" data-testid="jobs-table">
      <thead>
        <tr>
          <th>{t.colClient}</th>
          <th>{t.colTaxId}</th>
          <th>{t.colMonth}</th>
          <th class="num">{t.colFiles}</th>
          <th class="num">{t.colDocs}</th>
          <th class="num">{t.colReview}</th>
          <th class="num">{t.colReady}</th>
          <th>{t.colExported}</th>
          <th class="jobs-table__narrow">
            <span class="sr-only">{texts.common.delete}</span>
          </th>
        </tr>
      </thead>
      <tbody ref={bodyRef}>
        {jobs.length === 0 ? (
          <tr>
            <td class="jobs-table__none" colSpan={columnCount}>{t.noMatch}</td>
          </tr>
        ) : (
          jobs.map((job, index) => (
            <JobRow key={job.id} job={job} onOpen={onOpen} onDelete={onDelete}
              onKeyDown={(event) => onRowKey(event, index)} />
          ))
        )}
      </tbody>
    </table>
  );
}

function HowTo({ onNew }) {
  return (
    <EmptyState icon={<IconFolderOpen />} title={t.emptyTitle} body={t.emptyBody}
      action={<Button variant="primary" icon={<IconPlus />} onClick={onNew}>{t.emptyAction}</Button>}>
      <ol class="howto" data-testid="jobs-howto">
        {t.emptySteps.map((step, index) => (
          <li key={step}>
            <span class="howto__no">{index + 1}</span>
            <span>{step}</span>
          </li>
        ))}
      </ol>
    </EmptyState>
  );
}

// The first screen: every job (one client × one tax month), a search over them, deleting one and creating one.
export function JobsScreen({ go, setCrumb }) {
  const toast = useToast();
  const [jobs, setJobs] = useState(null);
  const [loadError, setLoadError] = useState(null);
  const [search, setSearch] = useState('');
  const [dialogOpen, setDialogOpen] = useState(false);
  const [confirmJob, setConfirmJob] = useState(null);
  const [deleting, setDeleting] = useState(false);

  // The list on screen stays until the answer comes; only the answer to the latest load counts.
  const loads = useRef(0);
  const load = useCallback(() => {
    const current = ++loads.current;
    setLoadError(null);
    api.listJobs().then(
      (list) => {
        if (current === loads.current) setJobs(list ?? []);
      },
      (error) => {
        if (current === loads.current) setLoadError(errorText(error));
      },
    );
  }, []);

  useEffect(() => {
    setCrumb(null);
    load();
    return () => {
      loads.current += 1;
    };
  }, [setCrumb, load]);

  const openDialog = () => setDialogOpen(true);
  useShortcuts((event) => {
    if (!isNewJobKey(event)) return;
    event.preventDefault();
    openDialog();
  });

  const openJob = (job) => go({ type: 'job', jobId: job.id });

  const onCreated = (jobId) => {
    setDialogOpen(false);
    toast.success(texts.newJob.created);
    go({ type: 'job', jobId });
  };

  const confirmDelete = () => {
    if (deleting || !confirmJob) return;
    setDeleting(true);
    api.deleteJob(confirmJob.id).then(
      () => {
        setDeleting(false);
        toast.success(t.deleted);
        setConfirmJob(null);
        load();
      },
      (error) => {
        setDeleting(false);
        toast.error(errorText(error));
      },
    );
  };

  let panel;
  if (loadError !== null) panel = <LoadError text={loadError} onRetry={load} />;
  else if (jobs === null) panel = <SkeletonRows />;
  else if (jobs.length === 0) panel = <HowTo onNew={openDialog} />;
  else panel = <JobsTable jobs={visibleJobs(jobs, search)} onOpen={openJob} onDelete={setConfirmJob} />;

  return (
    <section class="screen jobs-screen" data-screen="jobs">
      <div class="jobs-head">
        <div>
          <h1 class="jobs-head__title">{t.title}</h1>
          <p class="jobs-head__subtitle">{t.subtitle}</p>
        </div>
        <div class="jobs-head__tools">
          {jobs !== null && jobs.length > 0 && (
            <label class="jobs-search">
              <IconSearch class="jobs-search__icon" />
              <input type="search" class="text-input" placeholder={t.search} aria-label={t.search} value={search}
                onInput={(e) => setSearch(e.currentTarget.value)} />
            </label>
          )}
          <Button variant="primary" icon={<IconPlus />} data-testid="new-job" title="Ctrl+N" onClick={openDialog}>
            {t.newJob}
            <Kbd>Ctrl+N</Kbd>
          </Button>
        </div>
      </div>
      <div class="jobs-panel">{panel}</div>
      <NewJobDialog open={dialogOpen} onClose={() => setDialogOpen(false)} onCreated={onCreated} />
      <ConfirmDialog open={confirmJob !== null} title={t.confirmDeleteTitle} confirmLabel={texts.common.delete} danger
        busy={deleting} onConfirm={confirmDelete} onClose={() => setConfirmJob(null)}
        body={
          confirmJob && (
            <>
              <p class="confirm-job">{confirmJob.client_name} · {formatMonth(confirmJob.month)}</p>
              <p class="confirm-note">{t.confirmDeleteBody}</p>
            </>
          )
        } />
    </section>
  );
}

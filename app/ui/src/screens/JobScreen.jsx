import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { api, errorText, holdSubscription, listenWorker, onDrag, openDialog } from '../api.js';
import { Button, Kbd } from '../components/Button.jsx';
import { StatusBadge, statusLook } from '../components/badges.jsx';
import { EmptyState, LoadError, SkeletonRows } from '../components/feedback.jsx';
import { Spinner } from '../components/Spinner.jsx';
import { useToast } from '../components/toast.jsx';
import {
  IconArrowLeft,
  IconBan,
  IconChevronDown,
  IconCross,
  IconFilePlus,
  IconFileX,
  IconFolderPlus,
  IconInbox,
  IconList,
  IconOctagonAlert,
  IconRotateBack,
  IconSpreadsheet,
  IconUpload,
} from '../icons.jsx';
import { formatMonth } from '../lib/month.js';
import { filterKeys, inFilter, statusCounts } from '../lib/status.js';
import { useShortcuts } from '../shortcuts.js';
import { texts } from '../texts.js';
import { ExportDialog } from './ExportDialog.jsx';
import { addFilesToast } from './job/addToast.js';
import { choosePaths } from './job/choose.js';
import { jobShortcut } from './job/keys.js';
import { barWidth, fileProgress } from './job/progress.js';
import { createReloader } from './job/reloader.js';
import { applyWorkerEvent } from './job/workerEvents.js';
import './JobScreen.css';

const t = texts.job;

// A value the backend may leave out, or a grey dash.
function OrDash({ value, class: extra }) {
  if (value == null || value === '') return <span class="job-dash">{texts.common.dash}</span>;
  return <span class={extra}>{value}</span>;
}

function JobTitle({ job }) {
  if (!job) return <div class="job-title job-title--loading" aria-hidden="true" />;
  return (
    <h1 class="job-title" title={`${job.client_name} · ${formatMonth(job.month, true)}`}>
      {job.client_name}
      <span class="job-title__tax-id">{job.client_tax_id}</span>
      <span class="job-title__month">{formatMonth(job.month, true)}</span>
    </h1>
  );
}

function DropZone({ dragging, large, adding, onPick }) {
  const title = dragging ? t.dropActive : t.dropTitle;
  const buttons = (
    <div class="drop-zone__buttons">
      <Button icon={<IconFilePlus />} busy={adding} title="Ctrl+O" data-testid="pick-files" onClick={() => onPick(false)}>
        {t.addFiles}
      </Button>
      <Button icon={<IconFolderPlus />} disabled={adding} title="Ctrl+Shift+O" data-testid="pick-folder"
        onClick={() => onPick(true)}>
        {t.addFolder}
      </Button>
    </div>
  );
  const classes = ['drop-zone', large ? 'drop-zone--large' : 'drop-zone--row', dragging && 'drop-zone--active'];
  return (
    <section class={classes.filter(Boolean).join(' ')} aria-label={t.dropTitle} data-testid="drop-zone">
      {large ? (
        <>
          <IconUpload size={36} class="drop-zone__icon" />
          <div class="drop-zone__title">{title}</div>
          <div class="drop-zone__hint">{t.dropHint}</div>
          <div class="drop-zone__or">{t.dropOr}</div>
          {buttons}
        </>
      ) : (
        <>
          <IconUpload size={20} class="drop-zone__icon" />
          <div class="drop-zone__text">
            <div class="drop-zone__title">{title}</div>
            <div class="drop-zone__hint">{t.dropHint}</div>
          </div>
          {buttons}
        </>
      )}
    </section>
  );
}

function ProgressSection({ progress, ocrDown, cancelling, onCancel }) {
  const percent = Math.round(progress.fraction * 100);
  return (
    <section class="job-progress" data-testid="progress">
      {ocrDown ? (
        <div class="job-progress__main job-progress__main--down">
          <IconOctagonAlert class="job-progress__down-icon" />
          <span>{t.queuedNoOcr(progress.queued)}</span>
        </div>
      ) : (
        <>
          <Spinner label={t.progressTitle} />
          <div class="job-progress__main">
            <div class="job-progress__line">
              <span class="job-progress__done">{t.progressDone(progress.finished, progress.total)}</span>
              {progress.errors > 0 && <span class="job-progress__errors">({t.fileErrors(progress.errors)})</span>}
            </div>
            <div class="job-progress__page" data-testid="progress-page">
              {progress.current
                ? t.progressPage(progress.current.name, progress.current.done, progress.current.total)
                : t.progressWaiting}
            </div>
            <div class="job-progress__bar" role="progressbar" aria-label={t.progressTitle} aria-valuemin="0"
              aria-valuemax="100" aria-valuenow={percent}>
              <div class="job-progress__fill" style={{ width: `${barWidth(progress.fraction)}%` }} />
            </div>
          </div>
        </>
      )}
      <Button size="sm" icon={<IconCross />} busy={cancelling} data-testid="cancel-job" onClick={onCancel}>
        {t.cancelOcr}
      </Button>
    </section>
  );
}

function ProblemRow({ file, text, ocrDown, onRequeue }) {
  return (
    <li class="file-problem">
      <span class="file-problem__name" title={file.path}>{file.file_name}</span>
      <span class="file-problem__text" title={text}>{text}</span>
      <Button size="sm" icon={<IconRotateBack />} disabled={ocrDown} data-testid={`requeue-${file.id}`}
        onClick={() => onRequeue(file.id)}>
        {t.requeue}
      </Button>
    </li>
  );
}

function FileProblems({ failed, cancelled, open, onToggle, ocrDown, onRequeue }) {
  return (
    <details class="file-problems" data-testid="file-problems" open={open}
      onToggle={(event) => onToggle(event.currentTarget.open)}>
      <summary class="file-problems__summary">
        {failed.length > 0 && (
          <span class="file-problems__failed">
            <IconFileX />
            {t.fileErrors(failed.length)}
          </span>
        )}
        {failed.length > 0 && cancelled.length > 0 && ' · '}
        {cancelled.length > 0 && (
          <span class="file-problems__cancelled">
            <IconBan />
            {t.cancelledFiles(cancelled.length)}
          </span>
        )}
        <IconChevronDown size={16} class="file-problems__chevron" />
      </summary>
      <ul class="file-problems__list">
        {failed.map((file) => (
          <ProblemRow key={file.id} file={file} text={file.error ?? ''} ocrDown={ocrDown} onRequeue={onRequeue} />
        ))}
        {cancelled.map((file) => (
          <ProblemRow key={file.id} file={file} text={t.fileCancelled} ocrDown={ocrDown} onRequeue={onRequeue} />
        ))}
      </ul>
    </details>
  );
}

function FilterBar({ counts, chosen, onChoose }) {
  return (
    <div class="filter-bar" role="group" aria-label={t.filterLabel}>
      {filterKeys.map((key, i) => {
        const look = statusLook[key];
        const classes = ['filter-btn', key === chosen && 'filter-btn--chosen', counts[key] === 0 && 'filter-btn--none'];
        return (
          <button key={key} type="button" class={classes.filter(Boolean).join(' ')} data-testid={`filter-${key}`}
            aria-pressed={key === chosen ? 'true' : 'false'} title={`Alt+${i + 1}`} onClick={() => onChoose(key)}>
            {look ? <look.Icon size={14} class={`filter-btn__icon tone-fg-${look.tone}`} /> : <IconList size={14} />}
            {texts.filter[key]}
            <span class="filter-btn__count">{counts[key]}</span>
          </button>
        );
      })}
    </div>
  );
}

// Arrow keys walk the rows of the table; Enter opens the row's document.
function moveFocus(row, step) {
  const rows = [...row.closest('table').querySelectorAll('[data-doc-row]')];
  rows[rows.indexOf(row) + step]?.focus();
}

function DocumentTable({ docs, shown, onOpen }) {
  const onKeyDown = (event, doc) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      onOpen(doc);
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      moveFocus(event.currentTarget, event.key === 'ArrowDown' ? 1 : -1);
    }
  };
  return (
    <table class="doc-list" data-testid="doc-list">
      <thead>
        <tr>
          <th class="doc-list__status">{t.colStatus}</th>
          <th>{t.colFile}</th>
          <th>{t.colKind}</th>
          <th>{t.colSeller}</th>
          <th>{t.colInvoice}</th>
          <th class="doc-list__total">{t.colTotal}</th>
        </tr>
      </thead>
      <tbody>
        {shown.length === 0 ? (
          <tr class="doc-list__empty">
            <td colSpan={6}>{docs.length === 0 ? t.emptyDocs : t.emptyFilter}</td>
          </tr>
        ) : (
          shown.map((doc) => (
            <tr key={doc.id} class="doc-row" data-testid={`doc-row-${doc.id}`} data-doc-row tabIndex={0}
              onClick={() => onOpen(doc)} onKeyDown={(event) => onKeyDown(event, doc)}>
              <td><StatusBadge status={doc.status} size="sm" /></td>
              <td class="doc-row__file">
                <span class="doc-row__file-name" title={doc.file_name}>{doc.file_name}</span>
                <span class="doc-row__page">{t.page(doc.page_no)}</span>
              </td>
              <td class="doc-row__kind">{doc.kind_label}</td>
              <td class="doc-row__seller"><OrDash value={doc.seller_name} /></td>
              <td class="doc-row__invoice"><OrDash value={doc.invoice_no} class="doc-row__mono" /></td>
              <td class="doc-list__total"><OrDash value={doc.total_display} /></td>
            </tr>
          ))
        )}
      </tbody>
    </table>
  );
}

// One job: adding its files, following their reading, and its documents by status.
export function JobScreen({ jobId, filter = 'all', go, ocr, setCrumb }) {
  const toast = useToast();
  // undefined while loading, null when the backend does not list the job.
  const [job, setJob] = useState(undefined);
  const [docs, setDocs] = useState(null);
  const [files, setFiles] = useState([]);
  const [pages, setPages] = useState(() => new Map());
  const [filterKey, setFilterKey] = useState(filter);
  const [dragging, setDragging] = useState(false);
  const [adding, setAdding] = useState(false);
  const [cancelling, setCancelling] = useState(false);
  const [loadError, setLoadError] = useState(null);
  const [exportOpen, setExportOpen] = useState(false);
  // Whether the file problems are expanded; fixed when the section first shows, then the user's.
  const [problemsOpen, setProblemsOpen] = useState(null);

  // Worker events apply to the newest lists, which may be ahead of the last render.
  const live = useRef({ files, pages });
  const setLive = (nextFiles, nextPages) => {
    live.current = { files: nextFiles, pages: nextPages };
    setFiles(nextFiles);
    setPages(nextPages);
  };

  const reloader = useMemo(
    () =>
      createReloader({
        load: () => Promise.all([api.listDocuments(jobId), api.listFiles(jobId)]),
        apply: (nextDocs, nextFiles) => {
          setDocs(nextDocs ?? []);
          live.current = { ...live.current, files: nextFiles ?? [] };
          setFiles(nextFiles ?? []);
          setLoadError(null);
        },
        fail: (error) => setLoadError(errorText(error)),
      }),
    [jobId],
  );

  const addPaths = async (paths) => {
    if (!Array.isArray(paths) || paths.length === 0) return;
    setAdding(true);
    try {
      const answer = addFilesToast(await api.addFiles(jobId, paths));
      toast[answer.kind](answer.text);
      await reloader.reload();
    } catch (error) {
      toast.error(errorText(error));
    } finally {
      setAdding(false);
    }
  };
  const addPathsRef = useRef(addPaths);
  addPathsRef.current = addPaths;

  useEffect(() => {
    let open = true;
    const onWorker = (event) => {
      const next = applyWorkerEvent(live.current.files, live.current.pages, event, jobId);
      if (!next) return;
      setLive(next.files, next.progress);
      if (next.reload) reloader.schedule();
    };
    const onDragEvent = (event) => {
      if (event?.type === 'enter' || event?.type === 'over') setDragging(true);
      else if (event?.type === 'leave') setDragging(false);
      else if (event?.type === 'drop') {
        setDragging(false);
        addPathsRef.current(event.paths);
      }
    };
    // The first load waits for the worker subscription, so that no event falls between the two.
    const workerSubscription = listenWorker(onWorker);
    const stopWorker = holdSubscription(workerSubscription);
    const stopDrag = holdSubscription(onDrag(onDragEvent));
    workerSubscription.then(reloader.reload, reloader.reload);

    api.listJobs().then(
      (rows) => {
        if (!open) return;
        const row = (rows ?? []).find((candidate) => candidate.id === jobId) ?? null;
        setJob(row);
        setCrumb(row ? `${row.client_name} · ${formatMonth(row.month)}` : null);
      },
      (error) => {
        // The job is not known to be missing: the title stays a placeholder and the failure shows below it.
        if (open) setLoadError(errorText(error));
      },
    );
    return () => {
      open = false;
      stopWorker();
      stopDrag();
      reloader.close();
    };
  }, [jobId]);

  const pick = async (folder) => {
    try {
      const paths = await choosePaths(api, openDialog, folder);
      if (paths) await addPaths(paths);
    } catch (error) {
      toast.error(errorText(error));
    }
  };

  const cancel = async () => {
    setCancelling(true);
    try {
      await api.cancelJob(jobId);
      toast.info(t.cancelled);
      reloader.schedule();
    } catch (error) {
      toast.error(errorText(error));
    } finally {
      setCancelling(false);
    }
  };

  const requeue = async (fileId) => {
    try {
      await api.requeueFile(fileId);
      toast.info(t.requeued);
      await reloader.reload();
    } catch (error) {
      toast.error(errorText(error));
    }
  };

  const docList = docs ?? [];
  const counts = statusCounts(docList);
  const shown = docList.filter((doc) => inFilter(doc.status, filterKey));
  const exportCount = docList.filter((doc) => doc.exportable === true).length;
  const progress = fileProgress(files, pages);
  const failed = files.filter((file) => file.status === 'error');
  const cancelledFiles = files.filter((file) => file.status === 'cancelled');
  const ocrDown = ocr != null && !ocr.ready;
  const emptyJob = files.length === 0 && docList.length === 0;
  const hasProblems = failed.length + cancelledFiles.length > 0;

  useEffect(() => {
    if (hasProblems && problemsOpen === null) setProblemsOpen(failed.length >= 1 && failed.length <= 3);
  }, [hasProblems]);

  const openExport = () => {
    if (exportCount > 0) setExportOpen(true);
  };
  const back = () => go({ type: 'back' });
  const openDocument = (doc) => go({ type: 'review', jobId, docId: doc.id, filter: filterKey });

  useShortcuts((event) => {
    const action = jobShortcut(event);
    if (!action) return;
    event.preventDefault();
    if (action.type === 'pick') pick(action.folder);
    else if (action.type === 'export') openExport();
    else if (action.type === 'filter') setFilterKey(action.key);
    else back();
  });

  // The backend does not list the job: it was deleted. Its lists then fail to load as well, and that failure
  // says nothing more.
  if (job === null) {
    return (
      <section class="screen job-screen" data-screen="job" data-job-id={jobId}>
        <EmptyState icon={<IconInbox />} title={t.notFound}
          action={<Button icon={<IconArrowLeft />} onClick={() => go({ type: 'jobs' })}>{t.back}</Button>} />
      </section>
    );
  }

  // The documents panel also stands for an empty job when there is a failure to show.
  const showPanel = !emptyJob || loadError !== null;
  return (
    <section class="screen job-screen" data-screen="job" data-job-id={jobId}>
      <div class="job-top">
        <Button variant="ghost" icon={<IconArrowLeft />} title="Esc" data-testid="job-back" onClick={back}>
          {t.back}
        </Button>
        <JobTitle job={job} />
        <div class="job-export">
          <Button variant="primary" icon={<IconSpreadsheet />} disabled={exportCount === 0}
            title={exportCount === 0 ? t.exportDisabled : 'Ctrl+E'} data-testid="export-open" onClick={openExport}>
            {t.export}
            {exportCount > 0 && ` (${exportCount})`}
            <Kbd>Ctrl+E</Kbd>
          </Button>
          {exportCount === 0 && docs !== null && <div class="job-export__none">{t.exportDisabled}</div>}
        </div>
      </div>

      <DropZone dragging={dragging} large={emptyJob} adding={adding} onPick={pick} />

      {progress.running && (
        <ProgressSection progress={progress} ocrDown={ocrDown} cancelling={cancelling} onCancel={cancel} />
      )}

      {hasProblems && (
        <FileProblems failed={failed} cancelled={cancelledFiles} open={problemsOpen === true}
          onToggle={setProblemsOpen} ocrDown={ocrDown} onRequeue={requeue} />
      )}

      {!emptyJob && <FilterBar counts={counts} chosen={filterKey} onChoose={setFilterKey} />}

      {showPanel && (
        <div class="doc-panel">
          {loadError !== null ? (
            <LoadError text={loadError} onRetry={reloader.reload} />
          ) : docs === null ? (
            <SkeletonRows />
          ) : (
            <DocumentTable docs={docList} shown={shown} onOpen={openDocument} />
          )}
        </div>
      )}

      <ExportDialog open={exportOpen} onClose={() => setExportOpen(false)} jobId={jobId} docs={docList}
        onExported={reloader.reload} />
    </section>
  );
}

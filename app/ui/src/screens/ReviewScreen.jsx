import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { api, errorText, holdSubscription, listenWorker } from '../api.js';
import { Button, Kbd } from '../components/Button.jsx';
import { StatusBadge, statusLook } from '../components/badges.jsx';
import { EmptyState } from '../components/feedback.jsx';
import { Spinner } from '../components/Spinner.jsx';
import { useToast } from '../components/toast.jsx';
import {
  IconArrowLeft,
  IconCheck,
  IconCheckCircle,
  IconChevronDown,
  IconChevronUp,
  IconOctagonAlert,
  IconShieldCheck,
  IconUndo,
} from '../icons.jsx';
import { filterKeys, statusCounts } from '../lib/status.js';
import { keyIs, useShortcuts } from '../shortcuts.js';
import { createThrottle } from '../lib/throttle.js';
import { texts } from '../texts.js';
import { FieldEditor } from './review/FieldEditor.jsx';
import { FlagItem } from './review/FlagItem.jsx';
import { PageViewer } from './review/PageViewer.jsx';
import { mainFieldOrder } from './review/fieldOrder.js';
import {
  cachePut,
  commitAll,
  cropKey,
  fieldOfFlag,
  fieldSeverities,
  firstFlaggedField,
  keepListed,
  markable,
  reloadsFor,
  reviewList,
  rowWithDetail,
  stepInList,
} from './review/reviewLogic.js';
import './review/review.css';

// Every page image is asked at this width.
const PAGE_IMAGE_WIDTH = 1600;
// The page size assumed while a document gives none.
const DEFAULT_PAGE = { width: 1240, height: 1754 };
const BUYER_FIELDS = ['buyer_tax_id', 'buyer_branch'];

function focusField(name, selectText = false) {
  requestAnimationFrame(() => {
    const input = document.getElementById(`field-input-${name}`);
    if (!input) return;
    input.focus();
    if (selectText) input.select();
  });
}

function pageSize(detail) {
  if (detail && detail.page_width > 0 && detail.page_height > 0) {
    return { width: detail.page_width, height: detail.page_height };
  }
  return DEFAULT_PAGE;
}

function ListEntry({ row, current, onOpen }) {
  const look = statusLook[row.status] ?? statusLook.error;
  return (
    <li>
      <button type="button" class="review-doc" data-testid={`review-doc-${row.id}`} tabIndex={-1}
        aria-current={current ? 'true' : undefined} onClick={onOpen}>
        <span class="review-doc__line">
          <look.Icon size={14} class={`review-doc__icon review-doc__icon--${look.tone}`} role="img"
            aria-label={texts.status[row.status] ?? row.status} aria-hidden={undefined} />
          <span class="review-doc__name">{row.seller_name || row.file_name}</span>
        </span>
        <span class="review-doc__sub">
          <span class="review-doc__invoice">{row.invoice_no || texts.common.dash}</span>
          <span class="review-doc__total">{row.total_display}</span>
        </span>
      </button>
    </li>
  );
}

// The documents of one job, page by page against the page image.
export function ReviewScreen({ jobId, docId, filter: routeFilter, go, setCrumb }) {
  const toast = useToast();
  const [rows, setRows] = useState(null);
  const [navIds, setNavIds] = useState([]);
  const [filter, setFilter] = useState(routeFilter ?? 'all');
  const [currentId, setCurrentId] = useState(docId);
  const [detail, setDetail] = useState(null);
  const [detailError, setDetailError] = useState(null);
  const [flagTable, setFlagTable] = useState({});
  const [image, setImage] = useState(null);
  const [crops, setCrops] = useState({});
  const [selected, setSelected] = useState(null);
  const [buyerUnlocked, setBuyerUnlocked] = useState(false);
  const [zoomCmd, setZoomCmd] = useState({ n: 0, op: 'fit' });
  const [busy, setBusy] = useState(false);

  const live = useRef(true);
  const currentRef = useRef(currentId);
  currentRef.current = currentId;
  // The newest detail as the backend last answered it, ahead of the next render: Ctrl+Enter decides on
  // the detail that the commit of a pending correction has just brought.
  const detailRef = useRef(null);
  const filterRef = useRef(filter);
  const cache = useRef(new Map()).current;
  // Page images on their way, so that a prefetch and a visit share one request.
  const pending = useRef(new Map()).current;
  const commits = useRef(new Map()).current;
  const cropsAsked = useRef(new Set()).current;
  const lastChosen = useRef(null);
  const reloadNumber = useRef(0);
  const listRef = useRef(null);

  const shown = detail && detail.id === currentId ? detail : null;

  async function reload() {
    const number = ++reloadNumber.current;
    try {
      const documents = await api.listDocuments(jobId);
      if (!live.current || number !== reloadNumber.current) return;
      setRows(documents);
      setNavIds((ids) => reviewList(ids, documents, filterRef.current));
    } catch (error) {
      if (live.current) toast.error(errorText(error));
    }
  }
  const throttle = useMemo(() => createThrottle(() => reload()), []);

  // Opening: the flag table, the crumb, the list and the worker's progress.
  useEffect(() => {
    api.fieldFlags().then(
      (table) => live.current && setFlagTable(table ?? {}),
      () => {},
    );
    api.listJobs().then(
      (jobs) => {
        if (!live.current) return;
        const job = (jobs ?? []).find((j) => j.id === jobId);
        setCrumb(job ? job.client_name : null);
      },
      () => live.current && setCrumb(null),
    );
    reload();
    const stop = holdSubscription(
      listenWorker((event) => {
        if (reloadsFor(event, jobId)) throttle.request();
      }),
    );
    return () => {
      live.current = false;
      stop();
      throttle.cancel();
    };
  }, []);

  function fetchPage(id) {
    let request = pending.get(id);
    if (!request) {
      request = api.pageImage(id, PAGE_IMAGE_WIDTH).then((src) => {
        cachePut(cache, id, src);
        return src;
      });
      pending.set(id, request);
      const done = () => pending.delete(id);
      request.then(done, done);
    }
    return request;
  }

  // Showing a document whenever the current id changes.
  useEffect(() => {
    const id = currentId;
    setDetailError(null);
    api.getDocument(id).then(
      (answer) => live.current && currentRef.current === id && showDetail(answer),
      (error) => live.current && currentRef.current === id && setDetailError(errorText(error)),
    );
    if (cache.has(id)) {
      setImage({ id, src: cache.get(id), error: null });
      return;
    }
    setImage({ id, src: null, error: null });
    fetchPage(id).then(
      (src) => live.current && currentRef.current === id && setImage({ id, src, error: null }),
      (error) => live.current && currentRef.current === id && setImage({ id, src: null, error: errorText(error) }),
    );
  }, [currentId]);

  // The current document always stands in the list, once the list has come.
  useEffect(() => {
    if (rows !== null) setNavIds((ids) => keepListed(ids, currentId));
  }, [currentId, rows]);

  // Its entry comes into view, also when the list first loads.
  const listLoaded = rows !== null;
  useEffect(() => {
    listRef.current?.querySelector(`[data-testid="review-doc-${currentId}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [currentId, listLoaded]);

  // The next document's page is fetched ahead.
  useEffect(() => {
    if (!shown) return;
    const next = stepInList(navIds, shown.id, 1);
    if (next !== null && !cache.has(next)) fetchPage(next).catch(() => {});
  }, [shown, navIds]);

  // Crops of the invoice number and the selected field.
  useEffect(() => {
    if (!shown) return;
    for (const name of new Set(['invoice_no', selected].filter(Boolean))) {
      const quad = shown.fields?.[name]?.quad ?? null;
      const key = cropKey(shown.id, name, quad);
      if (cropsAsked.has(key)) continue;
      cropsAsked.add(key);
      if (!quad) {
        setCrops((all) => ({ ...all, [key]: null }));
        continue;
      }
      setCrops((all) => ({ ...all, [key]: undefined }));
      api.fieldCrop(shown.id, name).then(
        (crop) => live.current && setCrops((all) => ({ ...all, [key]: crop ?? null })),
        () => live.current && setCrops((all) => ({ ...all, [key]: null })),
      );
    }
  }, [shown, selected, crops]);

  // The first field of a newly shown document.
  useEffect(() => {
    if (!shown || shown.id === lastChosen.current || Object.keys(flagTable).length === 0) return;
    lastChosen.current = shown.id;
    const first = firstFlaggedField(shown.flags ?? [], flagTable);
    setSelected(first);
    setBuyerUnlocked(false);
    focusField(first, true);
  }, [shown, flagTable]);

  function selectField(name) {
    if (BUYER_FIELDS.includes(name)) setBuyerUnlocked(true);
    setSelected(name);
    focusField(name);
  }

  function showDetail(answer) {
    detailRef.current = answer;
    setDetail(answer);
  }

  function apply(answer) {
    if (!answer) return;
    if (answer.id === currentRef.current) showDetail(answer);
    setRows((list) => list && list.map((row) => (row.id === answer.id ? rowWithDetail(row, answer) : row)));
    throttle.request();
  }

  async function operate(call) {
    setBusy(true);
    try {
      apply(await call());
    } catch (error) {
      toast.error(errorText(error));
    } finally {
      if (live.current) setBusy(false);
    }
  }

  const commitFields = () => commitAll([...commits.values()]);
  const bindCommit = (name, commit) => {
    if (commit) commits.set(name, commit);
    else commits.delete(name);
  };

  function moveTo(id, tellEnd) {
    if (id === null) {
      if (tellEnd) toast.info(texts.review.lastDoc);
      return;
    }
    setCurrentId(id);
  }
  async function goTo(id, tellEnd = false) {
    if (await commitFields()) moveTo(id, tellEnd);
  }
  const goNext = () => goTo(stepInList(navIds, currentRef.current, 1), true);
  const goPrev = () => goTo(stepInList(navIds, currentRef.current, -1));

  async function markAndGo() {
    if (!(await commitFields())) return;
    const doc = detailRef.current;
    if (doc?.id === currentRef.current && markable(doc)) {
      setBusy(true);
      try {
        apply(await api.setReviewed(doc.id, true));
      } catch (error) {
        toast.error(errorText(error));
        return;
      } finally {
        if (live.current) setBusy(false);
      }
    }
    moveTo(stepInList(navIds, currentRef.current, 1), true);
  }

  async function back() {
    if (await commitFields()) go({ type: 'job', jobId, filter: filterRef.current });
  }

  const zoom = (op) => setZoomCmd((cmd) => ({ n: cmd.n + 1, op }));

  useShortcuts((event) => {
    let action = null;
    if (event.ctrlKey && !event.altKey) {
      if (event.key === 'Enter') action = markAndGo;
      else if (event.key === 'ArrowDown') action = goNext;
      else if (event.key === 'ArrowUp') action = goPrev;
      else if (keyIs(event, '=') || keyIs(event, '+')) action = () => zoom('in');
      else if (keyIs(event, '-')) action = () => zoom('out');
      else if (keyIs(event, '0')) action = () => zoom('fit');
    } else if (event.key === 'Escape' && !event.altKey && !event.shiftKey) {
      back();
      return;
    }
    if (action) {
      event.preventDefault();
      action();
    }
  });

  function changeFilter(event) {
    const next = event.currentTarget.value;
    filterRef.current = next;
    setFilter(next);
    // The shown document keeps its place in the list at once, not only when the new list comes: that load may fail.
    setNavIds(keepListed(reviewList([], rows ?? [], next), currentRef.current));
    reload();
  }

  function onCommit(name) {
    return async (text) => {
      try {
        apply(await api.setEdit(currentRef.current, name, text));
        return null;
      } catch (error) {
        return errorText(error);
      }
    };
  }

  function onEnter(name) {
    if (name === 'total') return goNext;
    const at = mainFieldOrder.indexOf(name);
    if (at >= 0 && at + 1 < mainFieldOrder.length) return () => selectField(mainFieldOrder[at + 1]);
    return undefined;
  }

  const place = navIds.indexOf(currentId);
  const rowsById = useMemo(() => new Map((rows ?? []).map((row) => [row.id, row])), [rows]);
  const counts = useMemo(() => statusCounts(rows ?? []), [rows]);
  const severity = useMemo(
    () => (shown ? fieldSeverities(shown.flags ?? [], flagTable) : {}),
    [shown, flagTable],
  );

  const imageHere = image && image.id === currentId ? image : null;
  const viewerError =
    shown?.status === 'error' ? shown.error || texts.status.error : (imageHere?.error ?? null);
  const size = pageSize(shown);

  function editor(name, readOnly = false) {
    const field = shown.fields?.[name] ?? null;
    return (
      <FieldEditor
        key={`${shown.id}:${name}`}
        name={name}
        field={field}
        edited={(shown.edited ?? []).includes(name)}
        severity={severity[name] ?? null}
        selected={selected === name}
        crop={crops[cropKey(shown.id, name, field?.quad ?? null)]}
        alwaysCrop={name === 'invoice_no'}
        readOnly={readOnly}
        onFocus={() => setSelected(name)}
        onReset={() => operate(() => api.setEdit(shown.id, name, null))}
        onEnter={onEnter(name)}
        onCommit={onCommit(name)}
        bindCommit={bindCommit}
      />
    );
  }

  function sidePane() {
    if (detailError) return <EmptyState icon={<IconOctagonAlert size={32} />} title={detailError} />;
    if (!shown) {
      return (
        <div class="review-side__loading">
          <Spinner />
          <span>{texts.common.loading}</span>
        </div>
      );
    }
    const flags = shown.flags ?? [];
    return (
      <div key={shown.id}>
        {['not_exported', 'unsupported', 'error'].includes(shown.status) && (
          <div class="review-notice" data-testid="not-exported" role="status">
            <div class="review-notice__title">
              <StatusBadge status={shown.status} size="sm" />
              <span>{texts.review.notExportedTitle}</span>
            </div>
            <div class="review-notice__body">
              {shown.kind_label}
              {' — '}
              {shown.error || texts.statusHint[shown.status]}
            </div>
          </div>
        )}
        <section class="review-flags" aria-label={texts.review.flagsTitle}>
          <div class="review-section-head">
            <h2 class="review-section-title">{texts.review.flagsTitle}</h2>
            {markable(shown) && (
              <Button variant="primary" size="sm" data-testid="mark-reviewed" icon={<IconCheckCircle size={14} />}
                title={texts.review.markReviewedHint} busy={busy} onClick={() => operate(() => api.setReviewed(shown.id, true))}>
                {texts.review.markReviewed}
                <Kbd>Ctrl+Enter</Kbd>
              </Button>
            )}
            {shown.reviewed && (
              <Button size="sm" data-testid="unmark-reviewed" icon={<IconUndo size={14} />} busy={busy}
                onClick={() => operate(() => api.setReviewed(shown.id, false))}>
                {texts.review.unmarkReviewed}
              </Button>
            )}
          </div>
          {flags.length === 0 ? (
            <p class="review-noflags">
              <IconCheck size={16} class="review-noflags__icon" />
              {texts.review.noFlags}
            </p>
          ) : (
            <div class="review-flag-list">
              {flags.map((flag) => (
                <FlagItem key={flag.code} flag={flag} reviewed={shown.reviewed} busy={busy}
                  onFocus={() => {
                    const name = fieldOfFlag(flag.code, flagTable);
                    if (name) selectField(name);
                  }}
                  onConfirm={() => operate(() => api.confirmFlag(shown.id, flag.code))}
                  onUnconfirm={() => operate(() => api.unconfirmFlag(shown.id, flag.code))} />
              ))}
            </div>
          )}
        </section>
        <div class="review-fields">{mainFieldOrder.map((name) => editor(name))}</div>
        <section class="review-buyer">
          <div class="review-section-head">
            <h2 class="review-section-title">{texts.review.buyer}</h2>
            {!buyerUnlocked && (
              <Button variant="ghost" size="sm" data-testid="edit-buyer" onClick={() => selectField('buyer_tax_id')}>
                {texts.review.editBuyer}
              </Button>
            )}
          </div>
          {editor('buyer_tax_id', !buyerUnlocked)}
          {editor('buyer_branch', true)}
        </section>
      </div>
    );
  }

  return (
    <section class="screen review" data-screen="review" data-job-id={jobId} data-doc-id={currentId}>
      <div class="review-top">
        <Button variant="ghost" data-testid="review-back" icon={<IconArrowLeft />} title="Esc" onClick={back}>
          {texts.review.back}
        </Button>
        {place >= 0 && (
          <span class="review-top__position" data-testid="review-position">
            {texts.review.position(place + 1, navIds.length)}
          </span>
        )}
        {shown && (
          <div class="review-top__doc">
            <span class="review-top__file" title={shown.file_path}>
              {shown.file_name}
            </span>
            <span class="review-top__page">
              {'· หน้า '}
              {shown.page_no}
            </span>
            <StatusBadge status={shown.status} size="sm" />
            {shown.reviewed && (
              <span class="review-top__reviewed" data-testid="reviewed-badge">
                <IconShieldCheck size={14} />
                {texts.review.reviewedBadge}
              </span>
            )}
          </div>
        )}
        <div class="review-top__end">
          <span class="review-top__shortcuts">{texts.review.shortcuts}</span>
          <Button size="sm" data-testid="prev-doc" icon={<IconChevronUp size={14} />} title="Ctrl+↑"
            disabled={place <= 0} onClick={goPrev}>
            {texts.review.prev}
          </Button>
          <Button size="sm" data-testid="next-doc" icon={<IconChevronDown size={14} />} title="Ctrl+↓"
            disabled={place < 0 || place === navIds.length - 1} onClick={goNext}>
            {texts.review.next}
          </Button>
        </div>
      </div>
      <div class="review-panes">
        <nav class="review-list" aria-label={texts.review.list}>
          <label class="review-list__filter">
            <span>{texts.review.filter}</span>
            <select data-testid="review-filter" value={filter} onChange={changeFilter}>
              {filterKeys.map((key) => (
                <option key={key} value={key}>
                  {`${texts.filter[key]} (${counts[key]})`}
                </option>
              ))}
            </select>
          </label>
          <ol class="review-list__docs" ref={listRef}>
            {navIds
              .filter((id) => rowsById.has(id))
              .map((id) => (
                <ListEntry key={id} row={rowsById.get(id)} current={id === currentId}
                  onOpen={() => id !== currentId && goTo(id)} />
              ))}
          </ol>
        </nav>
        <div class="review-viewer">
          <PageViewer
            src={imageHere?.src ?? null}
            loading={!imageHere || (!imageHere.src && !imageHere.error)}
            error={viewerError}
            pageWidth={size.width}
            pageHeight={size.height}
            fields={shown?.fields ?? null}
            severity={severity}
            selected={selected}
            onSelect={selectField}
            zoomCmd={zoomCmd}
          />
        </div>
        <aside class="review-side">{sidePane()}</aside>
      </div>
    </section>
  );
}

import { useEffect, useState } from 'preact/hooks';
import { api, errorText, saveDialog } from '../api.js';
import { Button } from '../components/Button.jsx';
import { Modal } from '../components/Modal.jsx';
import { useToast } from '../components/toast.jsx';
import {
  IconCheckCircle,
  IconDownload,
  IconFileX,
  IconFolderOpen,
  IconMinusCircle,
  IconOctagonAlert,
  IconTriangleAlert,
} from '../icons.jsx';
import { texts } from '../texts.js';
import { exportCounts } from './export/exportCounts.js';
import { chooseExportTarget } from './export/exportTarget.js';
import './ExportDialog.css';

const t = texts.export;

function SummaryLine({ icon, tone, testid, strong = false, children }) {
  return (
    <li class={`export-line tone-fg-${tone}${strong ? ' export-line--strong' : ''}`} data-testid={testid}>
      {icon}
      <span class="export-line__text">{children}</span>
    </li>
  );
}

function Summary({ counts, error }) {
  return (
    <div class="export-summary">
      <ul class="export-lines">
        <SummaryLine icon={<IconCheckCircle />} tone="ready" testid="export-rows" strong>{t.rows(counts.rows)}</SummaryLine>
        {counts.red > 0 && <SummaryLine icon={<IconOctagonAlert />} tone="red">{t.red(counts.red)}</SummaryLine>}
        {counts.incomplete > 0 && (
          <SummaryLine icon={<IconTriangleAlert />} tone="review">{t.review(counts.incomplete)}</SummaryLine>
        )}
        {counts.notExported > 0 && (
          <SummaryLine icon={<IconMinusCircle />} tone="muted">{t.notExported(counts.notExported)}</SummaryLine>
        )}
        {counts.errors > 0 && <SummaryLine icon={<IconFileX />} tone="error">{t.errors(counts.errors)}</SummaryLine>}
      </ul>
      {counts.noBranch > 0 && (
        <div class="export-branch tone-review" data-testid="export-branch">
          <IconTriangleAlert />
          <span>{t.branchWarn(counts.noBranch)}</span>
        </div>
      )}
      {counts.rows === 0 && <p class="export-nothing">{t.nothing}</p>}
      {error !== null && (
        <p class="export-error" role="alert" data-testid="export-error">
          <IconOctagonAlert />
          <span>{error}</span>
        </p>
      )}
      <p class="export-hint">{t.hint}</p>
    </div>
  );
}

function Result({ result }) {
  return (
    <div class="export-result" role="status" data-testid="export-result">
      <div class="export-result__done">
        <IconCheckCircle size={20} />
        <span>{t.done(result.rows)}</span>
      </div>
      <div class="export-result__path" data-testid="export-path">{result.path}</div>
      <p class="export-hint">{t.hint}</p>
    </div>
  );
}

// Sums up what the workbook of the job's current documents will hold, and writes it where the user says.
// `docs` is the job screen's document list; `onExported` reloads the job screen.
export function ExportDialog({ open, onClose, jobId, docs, onExported }) {
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState(null);
  // { rows, path } of the export done while the dialog is open.
  const [result, setResult] = useState(null);

  // Each opening starts clean. The state is cleared as the dialog closes (its body is gone by then), so that the
  // save button is already there to take the focus when it opens again.
  useEffect(() => {
    if (!open) {
      setError(null);
      setResult(null);
    }
  }, [open]);

  const counts = exportCounts(docs);

  const save = async () => {
    setError(null);
    let path;
    try {
      path = await chooseExportTarget(api, saveDialog, jobId);
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    if (path === null) return;
    setBusy(true);
    try {
      const summary = await api.exportJob(jobId, path);
      setResult({ rows: summary.rows, path });
      toast.success(t.done(summary.rows));
      await onExported();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const openFolder = async () => {
    try {
      await api.openFolder(result.path);
    } catch (failure) {
      toast.error(errorText(failure));
    }
  };

  const footer = result ? (
    <>
      <Button icon={<IconFolderOpen />} data-testid="export-open-folder" onClick={openFolder}>{t.openFolder}</Button>
      <Button variant="primary" data-testid="export-close" onClick={onClose}>{texts.common.close}</Button>
    </>
  ) : (
    <>
      <Button onClick={onClose}>{texts.common.cancel}</Button>
      <Button variant="primary" icon={<IconDownload />} busy={busy} disabled={counts.rows === 0}
        data-testid="export-save" data-autofocus onClick={save}>
        {t.save}
      </Button>
    </>
  );

  return (
    <Modal open={open} onClose={onClose} title={t.title} width="32rem" testid="export-dialog" footer={footer}>
      {result ? <Result result={result} /> : <Summary counts={counts} error={error} />}
    </Modal>
  );
}

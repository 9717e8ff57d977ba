// The page viewer and field editors of one seeded document, on their own, over the real backend.
// Query: token, doc (document id), width (the viewer's width in px). What the components hand out is kept in
// window.__viewer: the fields selected by a box and every onEnter.
import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { api, errorText } from '../../src/api.js';
import { ToastProvider } from '../../src/components/toast.jsx';
import { FieldEditor } from '../../src/screens/review/FieldEditor.jsx';
import { PageViewer } from '../../src/screens/review/PageViewer.jsx';
import { cropKey, fieldSeverities } from '../../src/screens/review/reviewLogic.js';
import '../../src/style.css';

const query = new URLSearchParams(location.search);
const docId = Number(query.get('doc'));
const record = (window.__viewer = { selected: [], entered: [], zoomCmd: null });

function Page() {
  const [detail, setDetail] = useState(null);
  const [table, setTable] = useState({});
  const [image, setImage] = useState({ src: null, error: null });
  const [crops, setCrops] = useState({});
  const [selected, setSelected] = useState('invoice_no');
  const [zoomCmd, setZoomCmd] = useState({ n: 0, op: 'fit' });
  // The page's own controls: a forced error and a zoom command.
  record.setError = (error) => setImage((now) => ({ ...now, error }));
  record.zoom = (op) => setZoomCmd((cmd) => ({ n: cmd.n + 1, op }));

  useEffect(() => {
    api.getDocument(docId).then(setDetail);
    api.fieldFlags().then(setTable);
    api.pageImage(docId, 1600).then(
      (src) => setImage({ src, error: null }),
      (error) => setImage({ src: null, error: errorText(error) }),
    );
  }, []);
  useEffect(() => {
    if (!detail) return;
    for (const name of ['invoice_no', selected]) {
      const key = cropKey(detail.id, name, detail.fields[name].quad);
      if (key in crops) continue;
      setCrops((all) => ({ ...all, [key]: undefined }));
      if (!detail.fields[name].quad) setCrops((all) => ({ ...all, [key]: null }));
      else api.fieldCrop(detail.id, name).then((crop) => setCrops((all) => ({ ...all, [key]: crop })));
    }
  }, [detail, selected, crops]);

  const select = (name) => {
    record.selected.push(name);
    setSelected(name);
  };
  const severity = detail ? fieldSeverities(detail.flags, table) : {};
  const editor = (name, extra = {}) =>
    detail && (
      <FieldEditor key={name} name={name} field={detail.fields[name]} edited={detail.edited.includes(name)}
        severity={severity[name] ?? null} selected={selected === name}
        crop={crops[cropKey(detail.id, name, detail.fields[name].quad)]} alwaysCrop={name === 'invoice_no'}
        onFocus={() => setSelected(name)} onEnter={() => record.entered.push(name)}
        onReset={() => api.setEdit(detail.id, name, null).then(setDetail)}
        onCommit={async (text) => {
          try {
            setDetail(await api.setEdit(detail.id, name, text));
            return null;
          } catch (error) {
            return errorText(error);
          }
        }}
        {...extra} />
    );
  return (
    <div style={{ display: 'flex', height: '100vh' }}>
      <div data-testid="viewer-box" style={{ width: `${query.get('width') ?? 532}px`, flex: 'none', height: '100%' }}>
        <PageViewer src={image.src} loading={!image.src && !image.error} error={image.error}
          pageWidth={detail?.page_width ?? 0} pageHeight={detail?.page_height ?? 0} fields={detail?.fields ?? null}
          severity={severity} selected={selected} onSelect={select} zoomCmd={zoomCmd} />
      </div>
      <div style={{ width: '420px', overflow: 'auto' }}>
        {editor('invoice_no')}
        {editor('date')}
        {editor('total')}
        {editor('seller_name')}
        {editor('buyer_branch', { readOnly: true })}
      </div>
    </div>
  );
}

render(
  <ToastProvider>
    <Page />
  </ToastProvider>,
  document.getElementById('root'),
);

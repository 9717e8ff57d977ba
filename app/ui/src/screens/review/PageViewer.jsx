import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { IconButton } from '../../components/Button.jsx';
import { Spinner } from '../../components/Spinner.jsx';
import { IconMaximize, IconMinus, IconOctagonAlert, IconPlus } from '../../icons.jsx';
import { fieldOrder } from './fieldOrder.js';
import { texts } from '../../texts.js';
import { VIEWER_MARGIN, fitScale, quadBox, quadPoints, revealBox, zoomPercent, zoomStep } from './viewerGeometry.js';
import './review.css';

// The pane's width before the resize observer first measures it.
const FIRST_PANE_WIDTH = 800;

function quadClass(name, selected, severity) {
  if (name === selected) return 'quad quad--selected';
  return severity ? `quad quad--${severity}` : 'quad quad--plain';
}

// The boxes of the fields over the page, in page coordinates stretched over the whole page.
function FieldBoxes({ fields, pageWidth, pageHeight, severity, selected, onSelect }) {
  return (
    <svg class="viewer-boxes" viewBox={`0 0 ${pageWidth} ${pageHeight}`} preserveAspectRatio="none">
      {fieldOrder
        .filter((name) => Array.isArray(fields[name]?.quad))
        .map((name) => (
          <polygon key={name} class={quadClass(name, selected, severity[name])} data-testid={`quad-${name}`}
            data-quad={name} points={quadPoints(fields[name].quad)} onClick={() => onSelect?.(name)}>
            <title>{texts.fields[name]}</title>
          </polygon>
        ))}
    </svg>
  );
}

// Follows a panning drag on the pane: the offsets at the press, and where the pointer went down.
function usePanning(paneRef) {
  const drag = useRef(null);
  const [grabbing, setGrabbing] = useState(false);
  const onPointerDown = (event) => {
    const pane = paneRef.current;
    if (event.button !== 0 || event.target.closest?.('[data-quad]')) return;
    // A press on the pane's own scroll bars is the browser's.
    const rect = pane.getBoundingClientRect();
    if (event.clientX - rect.left >= pane.clientLeft + pane.clientWidth) return;
    if (event.clientY - rect.top >= pane.clientTop + pane.clientHeight) return;
    drag.current = { x: event.clientX, y: event.clientY, left: pane.scrollLeft, top: pane.scrollTop };
    pane.setPointerCapture(event.pointerId);
    setGrabbing(true);
    event.preventDefault();
  };
  const onPointerMove = (event) => {
    const start = drag.current;
    if (!start) return;
    const pane = paneRef.current;
    pane.scrollLeft = start.left - (event.clientX - start.x);
    pane.scrollTop = start.top - (event.clientY - start.y);
  };
  const end = () => {
    if (!drag.current) return;
    drag.current = null;
    setGrabbing(false);
  };
  return {
    grabbing,
    handlers: { onPointerDown, onPointerMove, onPointerUp: end, onPointerCancel: end, onLostPointerCapture: end },
  };
}

// The page image of one document with its field boxes, zoom and panning. `zoomCmd` ({n, op}) carries out
// `op` once for every new `n`.
export function PageViewer({ src, loading, error, pageWidth, pageHeight, fields, severity = {}, selected,
  onSelect, zoomCmd }) {
  const paneRef = useRef(null);
  const [paneWidth, setPaneWidth] = useState(FIRST_PANE_WIDTH);
  const [explicitZoom, setExplicitZoom] = useState(null);
  const fit = fitScale(paneWidth, pageWidth);
  const zoom = explicitZoom ?? fit;
  // Steps start from the zoom in use, also when several come before the next drawing.
  const fitRef = useRef(fit);
  fitRef.current = fit;
  const zoomBy = (op) => {
    if (op === 'fit') setExplicitZoom(null);
    else setExplicitZoom((explicit) => zoomStep(explicit ?? fitRef.current, op));
  };

  useLayoutEffect(() => {
    const pane = paneRef.current;
    setPaneWidth(pane.clientWidth);
    const observer = new ResizeObserver(() => setPaneWidth(pane.clientWidth));
    observer.observe(pane);
    return () => observer.disconnect();
  }, []);

  // Ctrl with the wheel zooms the viewer and not the whole page, which needs a listener that may prevent it.
  useEffect(() => {
    const pane = paneRef.current;
    const onWheel = (event) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      if (event.deltaY < 0) zoomBy('in');
      else if (event.deltaY > 0) zoomBy('out');
    };
    pane.addEventListener('wheel', onWheel, { passive: false });
    return () => pane.removeEventListener('wheel', onWheel);
  }, []);

  const handledCmd = useRef(zoomCmd?.n ?? 0);
  useEffect(() => {
    if (!zoomCmd || zoomCmd.n === handledCmd.current) return;
    handledCmd.current = zoomCmd.n;
    if (zoomCmd.n > 0) zoomBy(zoomCmd.op);
  }, [zoomCmd?.n]);

  // The selected box comes into view whenever it, the zoom or the image changes.
  const selectedQuad = selected ? fields?.[selected]?.quad : null;
  const quadKey = Array.isArray(selectedQuad) ? JSON.stringify(selectedQuad) : null;
  useLayoutEffect(() => {
    const pane = paneRef.current;
    if (quadKey === null || !src || error) return;
    const place = revealBox(quadBox(selectedQuad), zoom, {
      scrollLeft: pane.scrollLeft,
      scrollTop: pane.scrollTop,
      clientWidth: pane.clientWidth,
      clientHeight: pane.clientHeight,
      contentWidth: pageWidth * zoom + 2 * VIEWER_MARGIN,
      contentHeight: pageHeight * zoom + 2 * VIEWER_MARGIN,
    });
    if (place) pane.scrollTo({ left: place.left, top: place.top, behavior: 'instant' });
  }, [quadKey, zoom, src]);

  const { grabbing, handlers } = usePanning(paneRef);
  const shownWidth = pageWidth * zoom;
  const shownHeight = pageHeight * zoom;
  return (
    <div class="viewer">
      <div class="viewer-toolbar">
        <IconButton data-testid="zoom-out" icon={<IconMinus />} label={`${texts.review.zoomOut} (Ctrl+−)`}
          onClick={() => zoomBy('out')} />
        <span class="viewer-zoom" aria-live="polite" data-testid="zoom-level">
          {zoomPercent(zoom)}
        </span>
        <IconButton data-testid="zoom-in" icon={<IconPlus />} label={`${texts.review.zoomIn} (Ctrl+=)`}
          onClick={() => zoomBy('in')} />
        <IconButton data-testid="zoom-fit" icon={<IconMaximize />} label={`${texts.review.zoomFit} (Ctrl+0)`}
          onClick={() => zoomBy('fit')} />
      </div>
      <div ref={paneRef} class={grabbing ? 'viewer-pane viewer-pane--grabbing' : 'viewer-pane'}
        data-testid="doc-image" {...handlers}>
        {error ? (
          <div class="viewer-error" role="alert">
            <IconOctagonAlert size={20} />
            <span>
              {texts.review.imageError}
              {': '}
              {error}
            </span>
          </div>
        ) : (
          <div class="viewer-canvas" style={{ width: `${shownWidth + 2 * VIEWER_MARGIN}px`,
            height: `${shownHeight + 2 * VIEWER_MARGIN}px`, padding: `${VIEWER_MARGIN}px` }}>
            <div class="viewer-page" style={{ width: `${shownWidth}px`, height: `${shownHeight}px` }}>
              {src && <img class="viewer-image" src={src} alt="" draggable={false} />}
              {(loading || !src) && (
                <div class="viewer-loading">
                  <Spinner size={20} />
                  <span>{texts.common.loading}</span>
                </div>
              )}
              {src && fields && pageWidth > 0 && (
                <FieldBoxes fields={fields} pageWidth={pageWidth} pageHeight={pageHeight} severity={severity}
                  selected={selected} onSelect={onSelect} />
              )}
            </div>
          </div>
        )}
      </div>
    </div>
  );
}

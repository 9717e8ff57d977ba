// Geometry of the page viewer: the zoom that fits the pane, zoom steps, field boxes and scrolling a box into
// view. Page coordinates are pixels of the page image as read; the zoom is screen pixels per page pixel.

// The blank kept around the page on every side, in screen pixels.
export const VIEWER_MARGIN = 16;
export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 4;
const ZOOM_IN_FACTOR = 1.25;
const ZOOM_OUT_FACTOR = 0.8;

// The zoom at which the page fills the pane's width, margins included.
export function fitScale(paneWidth, pageWidth, margin = VIEWER_MARGIN) {
  if (!(pageWidth > 0) || !(paneWidth > 2 * margin)) return 1;
  return (paneWidth - 2 * margin) / pageWidth;
}

export function clampZoom(zoom) {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

// The explicit zoom after one step `in` or `out` from the zoom in use.
export function zoomStep(zoom, op) {
  return clampZoom(zoom * (op === 'in' ? ZOOM_IN_FACTOR : ZOOM_OUT_FACTOR));
}

// The zoom as the toolbar shows it: a whole percentage.
export function zoomPercent(zoom) {
  return Math.round(zoom * 100) + '%';
}

// One decimal at most, without a trailing ".0".
function coordinate(value) {
  return String(Math.round(value * 10) / 10);
}

// The SVG points text of a quad (four [x, y] points).
export function quadPoints(quad) {
  return quad.map(([x, y]) => `${coordinate(x)},${coordinate(y)}`).join(' ');
}

// The bounding box of a quad's points.
export function quadBox(quad) {
  const xs = quad.map((point) => point[0]);
  const ys = quad.map((point) => point[1]);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
}

function centredOffset(start, end, visible, content) {
  const wanted = (start + end) / 2 - visible / 2;
  return Math.min(Math.max(0, content - visible), Math.max(0, wanted));
}

// Where the pane scrolls to show `box` (page coordinates) at `zoom`: null when the box already lies wholly
// inside the visible part, else the scroll offsets that centre it, each within the scrollable range.
// `view`: scrollLeft, scrollTop, clientWidth, clientHeight (the visible part) and contentWidth,
// contentHeight (the page block with its margins).
export function revealBox(box, zoom, view, margin = VIEWER_MARGIN) {
  const left = box.x * zoom + margin;
  const top = box.y * zoom + margin;
  const right = (box.x + box.width) * zoom + margin;
  const bottom = (box.y + box.height) * zoom + margin;
  const inside =
    left >= view.scrollLeft &&
    top >= view.scrollTop &&
    right <= view.scrollLeft + view.clientWidth &&
    bottom <= view.scrollTop + view.clientHeight;
  if (inside) return null;
  return {
    left: centredOffset(left, right, view.clientWidth, view.contentWidth),
    top: centredOffset(top, bottom, view.clientHeight, view.contentHeight),
  };
}

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  clampZoom,
  fitScale,
  quadBox,
  quadPoints,
  revealBox,
  zoomPercent,
  zoomStep,
} from '../../src/screens/review/viewerGeometry.js';

test('fitScale fills the pane less the margins, and falls back to 1', () => {
  const cases = [
    // [what, pane width, page width, zoom]
    ['a page 1,000 wide in a pane of 532', 532, 1000, 0.5],
    ['a page narrower than the pane is enlarged', 832, 400, 2],
    ['a page width of 0', 532, 0, 1],
    ['a negative page width', 532, -10, 1],
    ['a pane of exactly the margins', 32, 1000, 1],
    ['a pane narrower than the margins', 10, 1000, 1],
    ['a pane just wider than the margins', 33, 1000, 0.001],
  ];
  for (const [what, pane, page, zoom] of cases) assert.equal(fitScale(pane, page), zoom, what);
});

test('zoom steps multiply by 1.25 or 0.8 within 0.1 to 4', () => {
  const cases = [
    // [what, zoom, op, zoom after, shown]
    ['in from a fitted half', 0.5, 'in', 0.625, '63%'],
    ['out from a fitted half', 0.5, 'out', 0.4, '40%'],
    ['in from the top stays', 4, 'in', 4, '400%'],
    ['in near the top stops at it', 3.5, 'in', 4, '400%'],
    ['out from the bottom stays', 0.1, 'out', 0.1, '10%'],
    ['out near the bottom stops at it', 0.11, 'out', 0.1, '10%'],
  ];
  for (const [what, zoom, op, after, shown] of cases) {
    const next = zoomStep(zoom, op);
    assert.ok(Math.abs(next - after) < 1e-12, `${what}: ${next}`);
    assert.equal(zoomPercent(next), shown, what);
  }
  assert.equal(clampZoom(0.05), 0.1);
  assert.equal(clampZoom(9), 4);
  assert.equal(clampZoom(1.5), 1.5);
  // A fitted zoom beyond the steps' range is shown as it is: only the steps are held in it.
  assert.equal(zoomPercent(fitScale(1632, 200)), '800%');
});

test('quadPoints writes each corner with one decimal at most', () => {
  const cases = [
    [
      'rounded, without a trailing .0',
      [
        [10.26, 20.04],
        [110, 20.04],
        [110.05, 40.96],
        [10.26, 41],
      ],
      '10.3,20 110,20 110.1,41 10.3,41',
    ],
    [
      'whole numbers and zero',
      [
        [0, 0],
        [5, 0],
        [5, 3],
        [0, 3],
      ],
      '0,0 5,0 5,3 0,3',
    ],
  ];
  for (const [what, quad, points] of cases) assert.equal(quadPoints(quad), points, what);
});

test('quadBox bounds the corners of a slanted quad', () => {
  const quad = [
    [12, 30],
    [200, 24],
    [204, 50],
    [10, 56],
  ];
  assert.deepEqual(quadBox(quad), { x: 10, y: 24, width: 194, height: 32 });
});

test('revealBox leaves a visible box alone and centres any other within the scrollable range', () => {
  // A page of 1,000 × 1,400 at zoom 0.5 in a pane of 532 × 400: content 532 × 732.
  const view = (scrollLeft, scrollTop) => ({
    scrollLeft,
    scrollTop,
    clientWidth: 532,
    clientHeight: 400,
    contentWidth: 532,
    contentHeight: 732,
  });
  const cases = [
    // [what, box, view, scroll to]
    ['a box wholly in view', { x: 100, y: 100, width: 200, height: 40 }, view(0, 0), null],
    ['a box touching the bottom edge of the view', { x: 100, y: 728, width: 200, height: 40 }, view(0, 0), null],
    // Top 16 + 900 × 0.5 = 466, bottom 486: centre 476, minus half the view.
    ['a box below the view is centred', { x: 100, y: 900, width: 200, height: 40 }, view(0, 0), { left: 0, top: 276 }],
    // Top 16 + 1,300 × 0.5 = 666: the centre would need 496, the end of the page allows 332.
    ['at the end of the page it stops', { x: 100, y: 1300, width: 200, height: 60 }, view(0, 0), { left: 0, top: 332 }],
    ['a box above the view scrolls up to 0', { x: 100, y: 10, width: 200, height: 40 }, view(0, 300), { left: 0, top: 0 }],
    ['a box partly out of view is centred too', { x: 100, y: 770, width: 200, height: 40 }, view(0, 0), { left: 0, top: 211 }],
  ];
  for (const [what, box, at, expected] of cases) assert.deepEqual(revealBox(box, 0.5, at), expected, what);

  // Zoomed in: the box is centred both ways.
  const wide = { scrollLeft: 0, scrollTop: 0, clientWidth: 500, clientHeight: 400, contentWidth: 2032, contentHeight: 2832 };
  assert.deepEqual(revealBox({ x: 600, y: 600, width: 100, height: 20 }, 2, wide), { left: 1066, top: 1036 });
});

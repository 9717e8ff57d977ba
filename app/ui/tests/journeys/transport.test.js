// The page and the backend over the test transport: the page under its security policy with its fonts, a
// command and its envelope, worker and drag events over the event stream, and the policy refusing eval.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { blankPdf, runJourney, until } from '../support/journey.js';

const client = { name: 'บริษัท ลูกค้า จำกัด', taxId: '0105551234567', branch: '00000' };

// Opens an event stream in the page; every event it brings is kept in window.__events.
function listen(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const token = new URLSearchParams(location.search).get('token');
        const stream = new EventSource(`/events?token=${token}`);
        window.__events = [];
        stream.addEventListener('message', (e) => window.__events.push(JSON.parse(e.data)));
        stream.addEventListener('open', () => resolve());
        stream.addEventListener('error', () => reject(new Error('the event stream failed')));
      }),
  );
}

test('the page loads under its policy with Sarabun and no console error', async () => {
  await runJourney({}, async ({ page, url }) => {
    const response = await page.goto(url);
    assert.equal(response.status(), 200);
    assert.match(response.headers()['content-security-policy'], /^default-src 'self'; /);
    await page.evaluate(() => document.fonts.ready);
    const fonts = await page.evaluate(() => ({
      check: document.fonts.check('16px Sarabun'),
      faces: [...document.fonts]
        .filter((f) => f.family.replaceAll('"', '') === 'Sarabun')
        .map((f) => `${f.weight} ${f.status}`)
        .sort(),
      body: getComputedStyle(document.body).fontFamily,
    }));
    assert.equal(fonts.check, true);
    // The page's text uses the regular face and its heading the semi-bold one: both came from the server.
    assert.deepEqual(fonts.faces, ['400 loaded', '600 loaded']);
    assert.match(fonts.body, /^"?Sarabun"?,/);
  });
});

test('a command answers in its envelope and a worker event arrives over the event stream', async () => {
  await runJourney(
    {
      files: { 'scan.pdf': blankPdf(1, 1) },
      seed: { clients: [client], jobs: [{ client: 0, month: '2026-11', files: [{ path: 'scan.pdf' }] }] },
      // The one page waits for the test, so the page is listening before the file is done.
      ocrScript: (dir) => ({ readings: [{ until_file: path.join(dir, 'go') }] }),
    },
    async (j) => {
      await j.page.goto(j.url);
      await listen(j.page);
      assert.deepEqual(await j.command('ocr_status'), { ok: true, value: { ready: true, error: null } });

      const unknown = await j.command('no_such_command');
      assert.equal(unknown.ok, false);
      assert.equal(typeof unknown.error, 'string');
      // A refusal of the backend comes as its AppError object.
      const refused = await j.command('get_document', { id: 999999 });
      assert.deepEqual(refused, { ok: false, error: { User: 'ไม่พบเอกสาร' } });

      await writeFile(path.join(j.dir, 'go'), '');
      const fileId = j.seeded.jobs[0].files[0].id;
      await j.page.waitForFunction(
        (id) => window.__events.some((e) => e.name === 'worker' && e.payload.type === 'file_done' && e.payload.file_id === id),
        fileId,
      );
      const ofFile = await j.page.evaluate(
        (id) => window.__events.filter((e) => e.payload.file_id === id).map((e) => `${e.name} ${e.payload.type}`),
        fileId,
      );
      // The file had started before the page listened; what came after arrived in order.
      assert.deepEqual(ofFile.filter((e) => e !== 'worker file_started'), ['worker page_done', 'worker file_done']);

      assert.deepEqual(await j.drag('drop', ['/tmp/ใบกำกับ 1.pdf']), { ok: true, value: null });
      await j.page.waitForFunction(() => window.__events.some((e) => e.name === 'drag'));
      const drag = await j.page.evaluate(() => window.__events.find((e) => e.name === 'drag'));
      assert.deepEqual(drag, { name: 'drag', payload: { type: 'drop', paths: ['/tmp/ใบกำกับ 1.pdf'] } });
    },
  );
});

test('the policy refuses code made from text, and the journey sees the report', async () => {
  await runJourney({}, async (j) => {
    await j.page.goto(j.url);
    // In a task of the page's own: code that the test driver evaluates directly is exempt from the policy.
    const outcome = await j.page.evaluate(
      () =>
        new Promise((resolve) =>
          setTimeout(() => {
            try {
              resolve(`ran: ${new Function('return 1')()}`);
            } catch (e) {
              resolve(e.constructor.name);
            }
          }),
        ),
    );
    assert.equal(outcome, 'EvalError');
    const reported = () => j.problems.csp.length > 0 && j.problems.console.some((t) => /'script-src'/.test(t));
    await until('the policy report and its console message', reported);
    assert.equal(j.claim('csp', (r) => r.directive === 'script-src' && r.blocked === 'eval').length, 1);
    // Chromium explains the refusal on the console, in more than one message.
    assert.ok(j.claim('console', (text) => /unsafe-eval|'script-src'/.test(text)).length > 0);
  });
});

test('a journey fails on a console error, a page error or a policy report it did not expect', async () => {
  const cases = [
    ['console', () => console.error('broken')],
    ['page', () => setTimeout(() => { throw new Error('thrown'); })],
    ['csp', () => setTimeout(() => { try { eval('1'); } catch { /* the report is what counts */ } })],
  ];
  for (const [kind, fault] of cases) {
    await assert.rejects(
      runJourney({}, async ({ page, url, problems }) => {
        await page.goto(url);
        await page.evaluate(fault);
        await page.waitForFunction(() => true);
        await until(`a ${kind} problem`, () => problems[kind].length > 0);
      }),
      new RegExp(`"${kind}"`),
      kind,
    );
  }
});

// Browser journeys: each one gets a test server of its own (tolvane_loopback from the build) over its own
// data folder and seed, and a fresh Chromium page on it. A journey fails on any console error, page error
// or content-security-policy report that it did not claim as expected.
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');
const binDir = path.join(process.env.TOLVANE_BUILD_DIR ?? path.join(root, 'build'), 'bin');
// The data folder's name inside XDG_DATA_HOME.
const appIdentifier = 'com.marvek.tolvane';
const serverStartLimitMs = 60_000;
// How long a journey waits for the page or the backend: long, as it only tells a hang from a slow, shared
// machine (the browser's own default of 30 s is not).
const patienceMs = 120_000;

export const launchOptions = {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--no-first-run',
    '--disable-sync',
    '--disable-quic',
  ],
};

export const contextOptions = {
  viewport: { width: 1360, height: 860 },
  timezoneId: 'Asia/Bangkok',
  locale: 'th-TH',
};

// Reports every content-security-policy violation of the page to the journey.
function reportViolations() {
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__tolvaneCspReport({
      directive: e.effectiveDirective,
      blocked: e.blockedURI,
      sample: e.sample,
    });
  });
}

async function seedDatabase(dataDir, dir, seed) {
  const seedFile = path.join(dir, 'seed.json');
  await writeFile(seedFile, JSON.stringify(seed));
  const { stdout } = await promisify(execFile)(path.join(binDir, 'tolvane_seed'), [dataDir, seedFile]);
  return JSON.parse(stdout);
}

// Starts the server; resolves with its page address (the first line it prints).
function startServer(args, env) {
  const server = spawn(path.join(binDir, 'tolvane_loopback'), args, {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  server.stderr.setEncoding('utf8');
  server.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const url = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the test server gave no address: ${stderr}`)), serverStartLimitMs);
    const lines = createInterface({ input: server.stdout });
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
    server.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`the test server ended (${code ?? signal}) before its address: ${stderr}`));
    });
    server.once('error', reject);
  });
  return { server, url, stderr: () => stderr };
}

function stopServer(server) {
  if (server.exitCode !== null || server.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    server.once('exit', resolve);
    server.kill('SIGTERM');
  });
}

// Runs `body(j)` in a journey of its own and fails when the page logged a problem it did not claim.
// Options: `files` (name → content, written into the journey's folder, which relative seed paths start
// from), `seed` (the seed file's object, see tolvane_seed), `ocrScript` (the scripted reader's object, or
// a function of the journey's folder giving it: the server then reads pages with it instead of the OCR
// engine; see scripted_ocr.hpp), `env` (variables added to the server's environment, or a function of the
// journey's folder giving them).
// `j` offers: page, url, token, origin, dir, seeded, problems, claim(kind, test), command(name, args),
// drag(type, paths).
export async function runJourney(options, body) {
  const dir = await mkdtemp(path.join(tmpdir(), 'tolvane-journey-'));
  const xdg = path.join(dir, 'xdg');
  const dataDir = path.join(xdg, appIdentifier);
  let server;
  let browser;
  const problems = { console: [], page: [], csp: [] };
  try {
    await mkdir(dataDir, { recursive: true });
    for (const [name, content] of Object.entries(options.files ?? {})) await writeFile(path.join(dir, name), content);
    const seeded = options.seed ? await seedDatabase(dataDir, dir, options.seed) : null;
    const args = [];
    if (options.ocrScript) {
      const scriptFile = path.join(dir, 'ocr-script.json');
      const script = typeof options.ocrScript === 'function' ? options.ocrScript(dir) : options.ocrScript;
      await writeFile(scriptFile, JSON.stringify(script));
      args.push('--ocr', `scripted:${scriptFile}`);
    }
    const env = typeof options.env === 'function' ? options.env(dir) : options.env;
    const started = startServer(args, { ...env, XDG_DATA_HOME: xdg });
    server = started.server;
    const url = await started.url;
    const origin = new URL(url).origin;
    const token = new URL(url).searchParams.get('token');

    browser = await chromium.launch(launchOptions);
    const context = await browser.newContext(contextOptions);
    context.setDefaultTimeout(patienceMs);
    context.setDefaultNavigationTimeout(patienceMs);
    await context.exposeBinding('__tolvaneCspReport', (_source, report) => problems.csp.push(report));
    await context.addInitScript(reportViolations);
    const page = await context.newPage();
    page.on('console', (msg) => {
      if (msg.type() === 'error') problems.console.push(msg.text());
    });
    page.on('pageerror', (error) => problems.page.push(String(error)));

    const j = {
      page,
      url,
      origin,
      token,
      dir,
      seeded,
      problems,
      // Takes the problems of one kind ('console', 'page', 'csp') that pass `test` out of the list.
      claim(kind, test) {
        const taken = problems[kind].filter(test);
        problems[kind] = problems[kind].filter((p) => !test(p));
        return taken;
      },
      // A command from inside the page, as the page's own code calls it; resolves with the envelope.
      command(name, args = {}) {
        return page.evaluate(
          async ([n, a]) => {
            const token = new URLSearchParams(location.search).get('token');
            const answer = await fetch(`/cmd/${n}?token=${token}`, {
              method: 'POST',
              headers: { 'Content-Type': 'application/json' },
              body: JSON.stringify(a),
            });
            return answer.json();
          },
          [name, args],
        );
      },
      // A drag over the window, as the window shell would report it.
      async drag(type, paths = []) {
        const answer = await fetch(`${origin}/test/drag?token=${token}`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ type, paths }),
        });
        return answer.json();
      },
    };
    await body(j);
  } finally {
    await browser?.close();
    if (server) await stopServer(server);
    await rm(dir, { recursive: true, force: true });
  }
  const left = Object.entries(problems).filter(([, list]) => list.length > 0);
  if (left.length > 0) {
    throw new Error(`the page reported problems: ${JSON.stringify(Object.fromEntries(left), null, 2)}`);
  }
}

// Runs one SQL statement with its bound values on the journey's database, from outside the server, as
// another program that opens the file would: for stored values the program would never write itself.
export async function changeDatabase(j, statement, values = []) {
  const script = [
    'import json, sqlite3, sys',
    'db = sqlite3.connect(sys.argv[1], timeout=60)',
    'db.execute(sys.argv[2], json.loads(sys.argv[3]))',
    'db.commit()',
  ].join('\n');
  const file = path.join(j.dir, 'xdg', appIdentifier, 'tolvane.db');
  await promisify(execFile)('/usr/bin/python3', ['-c', script, file, statement, JSON.stringify(values)]);
}

// Resolves once `condition()` holds, polling; rejects with `what` when it did not within the patience.
export async function until(what, condition) {
  const deadline = Date.now() + patienceMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`not within ${patienceMs} ms: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// A PDF of `pages` blank pages without a text layer: every page is rendered and read by the page reader.
// Different tags give different files.
export function blankPdf(tag, pages) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>'];
  const kids = Array.from({ length: pages }, (_, k) => `${k + 3} 0 R`).join(' ');
  objects.push(`<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`);
  for (let k = 1; k <= pages; k++) {
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${100 + tag} ${100 + k}] >>`);
  }
  let pdf = `%PDF-1.4\n% file ${tag}\n`;
  const offsets = [];
  objects.forEach((object, i) => {
    offsets.push(pdf.length);
    pdf += `${i + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) pdf += `${String(offset).padStart(10, '0')} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return pdf;
}

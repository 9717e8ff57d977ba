// Test pages that mount one screen or component of the web UI on its own. They are built once per test
// process with the program's own build settings and served by the journey's browser at
// <server origin>/test-pages/…, so that their commands reach the journey's real test server.
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pagesDir = path.join(uiDir, 'tests/pages');
const base = '/test-pages/';
let built = null;

async function buildPages() {
  process.env.TOLVANE_VERSION ??= 'test';
  const { build } = await import('vite');
  const outDir = await mkdtemp(path.join(tmpdir(), 'tolvane-test-pages-'));
  await build({
    configFile: path.join(uiDir, 'vite.config.js'),
    root: pagesDir,
    base,
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: true,
      rollupOptions: {
        input: Object.fromEntries(
          ['viewer', 'review', 'components'].map((name) => [name, path.join(pagesDir, `${name}.html`)]),
        ),
      },
    },
  });
  return outDir;
}

// Opens the test page `name` (viewer, review or components) with the query values in the journey's page,
// under the security policy that the server gives its own page.
export async function openTestPage(j, name, values) {
  built ??= buildPages();
  const outDir = await built;
  const policy = (await fetch(j.url)).headers.get('content-security-policy');
  await j.page.route(`${j.origin}${base}**`, (route) => {
    const file = new URL(route.request().url()).pathname.slice(base.length);
    const headers = policy && file.endsWith('.html') ? { 'Content-Security-Policy': policy } : {};
    return route.fulfill({ path: path.join(outDir, file), headers });
  });
  const query = new URLSearchParams({ token: j.token, ...values });
  await j.page.goto(`${j.origin}${base}${name}.html?${query}`);
}

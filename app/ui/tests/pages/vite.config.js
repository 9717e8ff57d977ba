// The test pages as the window tests get them: the program's own build settings, every page of this folder an
// entry, all of it under /test-pages/, a prefix that the program's web build never uses.
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { mergeConfig } from 'vite';
import program from '../../vite.config.js';

const pagesDir = path.dirname(fileURLToPath(import.meta.url));
const pages = readdirSync(pagesDir).filter((file) => file.endsWith('.html'));

export default mergeConfig(program, {
  root: pagesDir,
  base: '/test-pages/',
  build: {
    rollupOptions: { input: Object.fromEntries(pages.map((file) => [path.basename(file, '.html'), path.join(pagesDir, file)])) },
  },
});

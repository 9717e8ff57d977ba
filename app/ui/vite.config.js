import { defineConfig } from 'vite';

// The build passes the program's version (CMake's project version); the page shows it.
const version = process.env.TOLVANE_VERSION;
if (!version) {
  throw new Error('TOLVANE_VERSION is not set: build the page through CMake (cmake --build build)');
}

export default defineConfig({
  // Preact's automatic JSX runtime; without it the transform looks for react/jsx-runtime.
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  define: { __TOLVANE_VERSION__: JSON.stringify(version) },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Every file stays a file of its own (no data: URLs), one stylesheet, no inline preload script:
    // the page runs under a content-security policy without inline scripts.
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
    target: 'es2022',
  },
});

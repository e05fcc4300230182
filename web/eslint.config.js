// The page's linter: ESLint's recommended rules for browser modules, and for the tests run by
// node. Prettier formats (prettier.config.js); nothing here argues with it about layout. Run from
// the checkout's root (scripts/check_page.sh): the paths below are the root's.
import js from '@eslint/js';
import globals from 'globals';

// emscripten's program is a classic script: these are its globals (page/emscripten.d.ts).
const emscripten = {
  FS: 'writable',
  HEAPU8: 'readonly',
  HEAPF64: 'readonly',
  stringToUTF8: 'readonly',
  ccall: 'readonly',
  addRunDependency: 'readonly',
  removeRunDependency: 'readonly',
};

// The house rules beyond the recommended ones, for the page and the scripts alike.
const house = {
  'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'none' }],
  eqeqeq: ['error', 'always'],
  'no-var': 'error',
  'prefer-const': 'error',
};

export default [
  { ignores: ['web/node_modules/**'] },
  js.configs.recommended,
  {
    files: ['web/page/**/*.js'],
    languageOptions: { sourceType: 'module', globals: { ...globals.browser, ...emscripten } },
    rules: house,
  },
  {
    // The browser tests, their DevTools client and the page's benchmarks: CommonJS run by node
    // (the page's code they send is a string, run in the page).
    files: ['tests/web/**/*.js', 'bench/web/*.js', 'bench/latency/*.js'],
    languageOptions: { sourceType: 'commonjs', globals: { ...globals.node } },
    rules: house,
  },
  {
    // The service worker's template (offline.cmake writes its list of files in).
    files: ['web/service_worker.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.serviceworker } },
  },
  {
    // Put before the headless runner's program for node (an emscripten --pre-js).
    files: ['web/node_env.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.node, Module: 'writable', ENV: 'readonly' } },
  },
  {
    files: ['web/eslint.config.js', 'web/prettier.config.js', 'tests/web/unit/**/*.mjs'],
    languageOptions: { sourceType: 'module', globals: { ...globals.node } },
  },
];

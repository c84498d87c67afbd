// What the program's page (index.html) downloads before a pupil can start,
// in headless Chromium (Debian's, driven by playwright-core from tests/web/):
// every file the page fetched until it was ready, as the browser's own
// resource list names them, each with its size as it stands and gzip'd as
// the class server sends it (zlib's best compression), and the total, which
// must stay within 300 KB. The lesson editor's module (kverti-editor.js and
// .wasm) is the editor page's and is listed apart. Usage, after make web:
//   node bench/page_size.mjs          (or: make bench-web)
// KV_WEB_DIR chooses another build of the page (tests/web/harness.mjs).
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync, constants } from 'node:zlib';

import { launch, missingTools, openPage, serve, WEB_DIR } from '../tests/web/harness.mjs';

const LIMIT_BYTES = 300 * 1024;

const missing = missingTools();
if (missing !== null) {
  console.error(`page_size: ${missing}`);
  process.exit(2);
}

const gzipped = (bytes) => gzipSync(bytes, { level: constants.Z_BEST_COMPRESSION }).length;
const kb = (bytes) => (bytes / 1024).toFixed(1).padStart(8);

const server = await serve();
const browser = await launch();
let total = 0;
try {
  const { page, errors } = await openPage(browser, server.url);
  const fetched = await page.evaluate(() => [
    location.pathname,
    ...performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname),
  ]);
  if (errors.length > 0) throw new Error(`the page failed: ${errors.join('; ')}`);
  console.log('file                          size KB   gzip KB');
  for (const path of [...new Set(fetched)]) {
    const file = path === '/' ? 'index.html' : path.slice(1);
    // What the server has not (the browser's own ask for an icon) costs
    // only its answer.
    if (!existsSync(join(WEB_DIR, file))) continue;
    const bytes = readFileSync(join(WEB_DIR, file));
    const packed = gzipped(bytes);
    total += packed;
    console.log(`${file.padEnd(28)}${kb(bytes.length)}  ${kb(packed)}`);
  }
  console.log(`${'the program page, in all'.padEnd(38)}  ${kb(total)}   (at most ${kb(LIMIT_BYTES).trim()})`);
  for (const file of ['kverti-editor.js', 'kverti-editor.wasm']) {
    const bytes = readFileSync(join(WEB_DIR, file));
    console.log(`editor page: ${file.padEnd(16)}${kb(bytes.length)}  ${kb(gzipped(bytes))}`);
  }
} finally {
  await browser.close();
  await server.close();
}
if (total > LIMIT_BYTES) {
  console.error(`page_size: the program page downloads ${kb(total).trim()} KB gzip'd, more than 300 KB`);
  process.exit(1);
}

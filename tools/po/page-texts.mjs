// The pages' texts for their catalog, with node (which the browser build
// needs anyway):
//   node page-texts.mjs extract PAGE.html... > html.pot
//     the static texts of the pages (text between tags, and the title,
//     placeholder, aria-label and alt attributes) as a template;
//   node page-texts.mjs catalog en.po > kverti-texts.js
//     the translated entries of a catalog as the script the pages read.
import { readFileSync } from 'node:fs';

const ATTRIBUTES = ['title', 'placeholder', 'aria-label', 'alt', 'aria-description', 'data-title'];
const CYRILLIC = /[\u0400-\u04FF]/;

function decode(text) {
  return text.replace(/&nbsp;/g, '\u00a0').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
    .replace(/&#(\d+);/g, (_, n) => String.fromCodePoint(Number(n))).replace(/&amp;/g, '&');
}

function poString(text) {
  return '"' + text.replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\n').replace(/\t/g, '\\t') + '"';
}

function extract(files) {
  const texts = new Set();
  for (const file of files) {
    let html = readFileSync(file, 'utf8');
    html = html.replace(/<!--[\s\S]*?-->/g, '').replace(/<script[\s\S]*?<\/script>/g, '<script></script>')
      .replace(/<style[\s\S]*?<\/style>/g, '<style></style>');
    for (const [, text] of html.matchAll(/>([^<]+)</g)) {
      const core = decode(text).trim();
      if (CYRILLIC.test(core)) texts.add(core);
    }
    for (const name of ATTRIBUTES) {
      for (const [, value] of html.matchAll(new RegExp(`\\s${name}="([^"]*)"`, 'g'))) {
        const core = decode(value).trim();
        if (CYRILLIC.test(core)) texts.add(core);
      }
    }
  }
  let out = 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n';
  for (const text of [...texts].sort()) out += `msgid ${poString(text)}\nmsgstr ""\n\n`;
  process.stdout.write(out);
}

// Reads a .po file, entry by entry (entries are parted by blank lines):
// each msgid and msgstr with its continuation lines joined; fuzzy and
// obsolete entries are left out, as msgfmt leaves them.
function catalog(file) {
  const entries = {};
  for (const block of readFileSync(file, 'utf8').split(/\n\s*\n/)) {
    const lines = block.split('\n');
    if (lines.some((line) => line.startsWith('#,') && line.includes('fuzzy'))) continue;
    const fields = { msgid: null, msgstr: null };
    let field = null;
    for (const line of lines) {
      const m = /^(msgid|msgstr) (".*")$/.exec(line);
      if (m) {
        field = m[1];
        fields[field] = JSON.parse(m[2]);
      } else if (field && /^".*"$/.test(line)) {
        fields[field] += JSON.parse(line);
      } else {
        field = null;
      }
    }
    if (fields.msgid && fields.msgstr) entries[fields.msgid] = fields.msgstr;
  }
  process.stdout.write("// Made by the build from po/pages/en.po: the pages' texts in English.\n" +
    'window.kvertiEnglishTexts = ' + JSON.stringify(entries) + ';\n');
}

const [mode, ...rest] = process.argv.slice(2);
if (mode === 'extract') extract(rest);
else if (mode === 'catalog') catalog(rest[0]);
else {
  process.stderr.write('usage: node page-texts.mjs extract PAGE.html... | catalog LANG.po\n');
  process.exit(2);
}

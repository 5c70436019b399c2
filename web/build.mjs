// Bundles the page into one HTML template (script and style inline) and,
// when asked, writes it as a C++ source the programs embed:
//   node build.mjs OUT.html [OUT.cpp]
import { readFile, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));
const [htmlPath, cppPath] = process.argv.slice(2);
if (!htmlPath) {
  console.error('usage: node build.mjs OUT.html [OUT.cpp]');
  process.exit(2);
}

const bundle = await esbuild.build({
  entryPoints: [join(here, 'src/main.ts')],
  bundle: true,
  format: 'iife',
  target: ['chrome111', 'firefox113'],
  minify: process.env.PAGE_DEBUG ? false : true,
  legalComments: 'eof',
  write: false,
  logLevel: 'warning',
});
const script = bundle.outputFiles[0].text;
const css = await esbuild.transform(await readFile(join(here, 'src/page.css'), 'utf8'), { loader: 'css', minify: true });
const template = await readFile(join(here, 'src/page.html'), 'utf8');

// Inline text must not end its element early.
const inline = (text, tag) => text.replace(new RegExp(`</(${tag})`, 'gi'), '<\\/$1');
const parts = template.split('/*page-style*/');
const [head, tail] = [parts[0], parts[1]];
const [middle, end] = tail.split('/*page-script*/');
if (parts.length !== 2 || end === undefined || !middle.includes('<!--planet-data-->')) {
  throw new Error('src/page.html needs /*page-style*/, <!--planet-data--> and /*page-script*/ once each');
}
const html = head + inline(css.code.trim(), 'style') + middle + inline(script.trim(), 'script') + end;
await writeFile(htmlPath, html);

if (cppPath) {
  const bytes = Buffer.from(html, 'utf8');
  const lines = [];
  for (let i = 0; i < bytes.length; i += 32) lines.push(Array.from(bytes.subarray(i, i + 32)).join(','));
  await writeFile(cppPath, `// Made by web/build.mjs from web/src: the bundled page.
#include "PageTemplate.h"

namespace {

const unsigned char Page[] = {
${lines.join(',\n')}
};

} // namespace

std::string_view pageTemplate()
{
    return {reinterpret_cast<const char*>(Page), sizeof Page};
}
`);
}

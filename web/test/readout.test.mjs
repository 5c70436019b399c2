// The readout's numbers, from the page's own sources (bundled here by
// esbuild): a value keeps the decimals of its step and at least three
// significant digits, so a small one never reads as 0.00000.
//
//   node test/readout.test.mjs
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import * as esbuild from 'esbuild';

const bundle = await esbuild.build({
  entryPoints: [fileURLToPath(new URL('../src/readout.ts', import.meta.url))],
  bundle: true,
  format: 'esm',
  write: false,
  logLevel: 'warning',
});
const { valueText } = await import(`data:text/javascript,${encodeURIComponent(bundle.outputFiles[0].text)}`);

test('values keep their step and three significant digits', () => {
  const cases = [
    // value, decimals of its step, text
    [0.0000123, 5, '0.0000123'], // water flow on a wide map: the step alone gave 0.00001
    [0.000016, 6, '0.0000160'],
    [0.05191, 4, '0.0519'],
    [0.0000078149, 5, '0.00000781'],
    [12.531, 2, '12.53'],
    [-40, 1, '-40.0'],
    [0.05, 7, '0.0500000'],
    [0.3031, 0, '0.303'],
    [1234.4, 0, '1234'],
    [4.654e-13, 5, '4.65e-13'], // beyond ten decimals in powers of ten
    [0, 5, '0'],
    [-0, 5, '0'],
  ];
  for (const [value, decimals, text] of cases) assert.equal(valueText(value, decimals), text, `${value}, ${decimals}`);
});

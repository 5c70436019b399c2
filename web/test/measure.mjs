// Time to first frame and frame time of a page in headless Chromium with
// software WebGL (SwiftShader), and optionally a screenshot of it:
//   node test/measure.mjs planet/index.html [screenshot.png]
// First frame: milliseconds from the start of navigation to the globe's first
// frame drawn (data decoded, textures uploaded). Frame time: the globe turned
// a step and drawn, waited for until the GPU is done, over 120 frames.
import { resolve } from 'node:path';
import { openPage, settled } from './browser.mjs';

const [pagePath, screenshot] = process.argv.slice(2);
const { browser, page, problems } = await openPage(resolve(pagePath));
const firstFrameMs = await page.evaluate(() => window.geoweavePage.firstFrameMs);
const frames = await page.evaluate(() => {
  const viewer = window.geoweavePage.viewer;
  const times = [];
  for (let i = 0; i < 120; ++i) {
    viewer.setCentre(viewer.centreLon + 1.5, viewer.centreLat);
    times.push(viewer.draw(true));
  }
  viewer.setCentre(0, 0);
  times.sort((a, b) => a - b);
  return { median: times[times.length >> 1], mean: times.reduce((a, b) => a + b, 0) / times.length };
});
console.log(`first frame ${firstFrameMs.toFixed(0)} ms; frame time median ${frames.median.toFixed(1)} ms, mean ${frames.mean.toFixed(1)} ms`);
if (screenshot) {
  await page.evaluate(() => window.geoweavePage.viewer.setCentre(15, 25));
  await page.mouse.move(470, 250);
  await settled(page);
  await page.screenshot({ path: screenshot });
}
if (problems.length) console.log(problems.join('\n'));
await browser.close();

// Opening a page in Debian's Chromium, headless, with software WebGL
// (SwiftShader) and the network off: every request but the page's own file
// is refused and kept, as is every console error and uncaught exception.
import puppeteer from 'puppeteer-core';

export const Viewport = { width: 800, height: 600 };

export async function openPage(path) {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--force-device-scale-factor=1',
    `--window-size=${Viewport.width},${Viewport.height}`];
  // Chromium's sandbox refuses to run as root (containers, CI).
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
  });
  const page = await browser.newPage();
  const url = `file://${path}`;
  const problems = [];
  const requests = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
  await page.setViewport(Viewport);
  await page.setOfflineMode(true);
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url() === url) {
      request.continue();
    } else {
      requests.push(request.url().slice(0, 200));
      request.abort();
    }
  });
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready, { timeout: 60000 });
  return { browser, page, problems, requests };
}

// The next frame drawn, after whatever the page was asked to do.
export async function settled(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// The planet page in a real browser: geoweave writes a small planet, Chromium
// opens its index.html from disk with the network off, and what the page
// shows is compared with the files written beside it (ground.png,
// composite.png, layers.tif).
//
//   GEOWEAVE=build/cli/geoweave node test/page.test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openPage, settled, Viewport } from './browser.mjs';
import { readPng } from './png.mjs';

const Width = 256;
const Centre = { x: Viewport.width / 2, y: Viewport.height / 2 };

let folder;
let session;
let ground;
let composite;
let description;

before(async () => {
  const geoweave = process.env.GEOWEAVE;
  assert.ok(geoweave && existsSync(geoweave), 'GEOWEAVE names the built geoweave');
  folder = mkdtempSync(join(tmpdir(), 'geoweave-page-'));
  execFileSync(geoweave, ['--width', String(Width), '--formats', 'png,geotiff,json,html', '--quiet', '--out', folder]);
  ground = readPng(readFileSync(join(folder, 'ground.png')));
  composite = readPng(readFileSync(join(folder, 'composite.png')));
  session = await openPage(join(folder, 'index.html'));
  description = await session.page.evaluate(() => window.geoweavePage.data.description);
  // Plain pictures: nothing drawn over them, no shading.
  await session.page.click('#rivers');
  await session.page.click('#graticule');
  await session.page.click('#lighting');
});

after(async () => {
  await session?.browser.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const page = () => session.page;

async function screenshot() {
  await settled(page());
  return readPng(Buffer.from(await page().screenshot({ type: 'png' })));
}

async function pick(x, y) {
  return page().evaluate((px, py) => window.geoweavePage.viewer.pick(px, py), x, y);
}

// The map cells a point may fall in: the nearest one, and its neighbour when
// the point lies within a hundredth of a cell of their border (the GPU's
// single precision may round either way there).
function cellsNear(lon, lat) {
  const { lon0, dLon, lat0, dLat, width, height } = description.maps.lattice;
  const u = (lon - lon0) / dLon;
  const v = (lat - lat0) / dLat;
  const columns = new Set([Math.round(u + 0.01), Math.round(u - 0.01)]);
  const rows = new Set([Math.round(v + 0.01), Math.round(v - 0.01)]);
  const cells = [];
  for (const x of columns) for (const y of rows) cells.push({ x: ((x % width) + width) % width, y: Math.min(Math.max(y, 0), height - 1) });
  return cells;
}

// Pixel (x, y) of a map's panel in the composite (temperature | moisture,
// elevation | rainfall, ground | soil from the top).
const Panels = { temperature: [0, 0], moisture: [1, 0], elevation: [0, 1], rainfall: [1, 1], ground: [0, 2], soil: [1, 2] };
function panelColour(layer, x, y) {
  const [column, band] = Panels[layer];
  return composite.rgb(column * Width + x, band * (Width / 2) + y);
}

async function assertCentreShows(layer) {
  const shot = await screenshot();
  const point = await pick(Centre.x + 0.5, Centre.y + 0.5);
  const seen = shot.rgb(Centre.x, Centre.y);
  const expected = cellsNear(point.lon, point.lat).map(({ x, y }) => panelColour(layer, x, y));
  assert.ok(expected.some((colour) => colour.join() === seen.join()),
    `${layer} at ${point.lon.toFixed(3)}, ${point.lat.toFixed(3)}: seen ${seen}, expected one of ${expected.join(' | ')}`);
}

test('opens from disk with no console error and asks for nothing', async () => {
  assert.equal(await page().evaluate(() => document.body.dataset.ready), 'true');
  assert.deepEqual(session.problems, []);
  assert.deepEqual(session.requests, []);
});

test('the globe starts at 0 N, 0 E and shows the ground map there', async () => {
  const centre = await pick(Centre.x, Centre.y);
  assert.ok(Math.abs(centre.lon) < 1e-9 && Math.abs(centre.lat) < 1e-9, JSON.stringify(centre));
  assert.equal(ground.rgb(0, 0).length, 3);
  // ground.png and the composite's ground panel are the same picture.
  for (const [x, y] of [[0, 0], [100, 50], [255, 127]]) assert.deepEqual(ground.rgb(x, y), panelColour('ground', x, y));
  await assertCentreShows('ground');
});

test('double-click turns the point under it to the centre; Home turns back to 0, 0', async () => {
  const target = { x: Centre.x + 130, y: Centre.y - 90 };
  const point = await pick(target.x, target.y);
  await page().mouse.click(target.x, target.y, { count: 2 });
  const centre = await page().evaluate(() => ({ lon: window.geoweavePage.viewer.centreLon, lat: window.geoweavePage.viewer.centreLat }));
  assert.ok(Math.abs(centre.lon - point.lon) < 1e-6 && Math.abs(centre.lat - point.lat) < 1e-6,
    `centre ${JSON.stringify(centre)}, point ${JSON.stringify(point)}`);
  await assertCentreShows('ground');
  await page().keyboard.press('Home');
  const home = await pick(Centre.x, Centre.y);
  assert.ok(Math.abs(home.lon) < 1e-9 && Math.abs(home.lat) < 1e-9, JSON.stringify(home));
});

test('Home brings back the zoom as well as 0 N, 0 E', async () => {
  const offset = { x: Centre.x + 120, y: Centre.y - 80 };
  const before = await pick(offset.x, offset.y);
  await page().mouse.move(Centre.x + 40, Centre.y + 30);
  await page().mouse.wheel({ deltaY: -600 });
  await page().mouse.click(Centre.x + 40, Centre.y + 30, { count: 2 });
  const zoomed = await page().evaluate(() => window.geoweavePage.viewer.globeZoom);
  assert.ok(zoomed > 1.5, `zoom ${zoomed}`);
  for (const press of [() => page().keyboard.press('Home'), () => page().click('#home')]) {
    await page().mouse.wheel({ deltaY: -300 });
    await press();
    assert.equal(await page().evaluate(() => window.geoweavePage.viewer.globeZoom), 1);
    const after = await pick(offset.x, offset.y);
    assert.ok(Math.abs(after.lon - before.lon) < 1e-9 && Math.abs(after.lat - before.lat) < 1e-9,
      `${JSON.stringify(after)} against ${JSON.stringify(before)}`);
  }
});

test('the panel folds away to its heading and comes back', async () => {
  const open = await page().$eval('#panel', (element) => element.getBoundingClientRect().toJSON());
  await page().click('#fold');
  const folded = await page().$eval('#panel', (element) => element.getBoundingClientRect().toJSON());
  assert.ok(folded.height < 50 && folded.width < open.width, `${JSON.stringify(folded)} from ${JSON.stringify(open)}`);
  assert.equal(await page().$eval('#readout', (element) => element.checkVisibility()), false);
  assert.equal(await page().$eval('#fold', (element) => element.getAttribute('aria-expanded')), 'false');
  await page().keyboard.press('p');
  const back = await page().$eval('#panel', (element) => element.getBoundingClientRect().toJSON());
  assert.deepEqual(back, open);
  assert.equal(await page().$eval('#fold', (element) => element.getAttribute('aria-expanded')), 'true');
});

test('dragging turns the globe with the pointer', async () => {
  await page().mouse.move(Centre.x, Centre.y);
  await page().mouse.down();
  await page().mouse.move(Centre.x + 60, Centre.y + 40, { steps: 4 });
  // Held still before release: no flick, so the turn is the drag's alone.
  await new Promise((resolve) => setTimeout(resolve, 150));
  await page().mouse.up();
  const centre = await page().evaluate(() => ({ lon: window.geoweavePage.viewer.centreLon, lat: window.geoweavePage.viewer.centreLat }));
  // The surface follows the pointer: moved east and down, the centre shows a point west and north.
  assert.ok(centre.lon < -5 && centre.lat > 3, JSON.stringify(centre));
  await page().keyboard.press('Home');
});

test('the layer switch shows each panel of the composite', async () => {
  await page().click('#mode-globe');
  await page().mouse.click(Centre.x - 60, Centre.y + 40, { count: 2 });
  for (const layer of ['elevation', 'temperature', 'moisture', 'rainfall', 'soil', 'ground']) {
    await page().click(`#layer-${layer}`);
    await assertCentreShows(layer);
  }
  await page().keyboard.press('Home');
});

// Each panel's legend names its unit, and its colour for the value of a cell
// is the panel's colour there: the values lie on the data files' lattice,
// half a cell from the map's pixels, so the typical difference is compared.
test("each panel's legend shows its unit and the panel's colours", async () => {
  // A world planet's elevations are metres above sea level.
  const world = description.planet.settings.variant === 'world';
  const units = { ground: null, elevation: world ? 'm above sea level' : 'elevation units', temperature: '°C',
    moisture: 'fraction',
    rainfall: 'moisture units', soil: 'elevation units' };
  for (const [layer, unit] of Object.entries(units)) {
    await page().click(`#layer-${layer}`);
    const legend = await page().$eval('#legend', (element) => ({ layer: element.dataset.layer, text: element.textContent,
      bars: element.querySelectorAll('canvas').length, swatches: element.querySelectorAll('.swatches i').length }));
    assert.equal(legend.layer, layer);
    if (unit === null) {
      assert.ok(legend.swatches >= 6 && legend.bars === 0, JSON.stringify(legend));
      continue;
    }
    assert.ok(legend.text.includes(unit) && legend.bars === 1, JSON.stringify(legend));
  }
  const cells = await page().evaluate(() => {
    const { data, legendColour } = window.geoweavePage;
    const { width, height, lon0, dLon, lat0, dLat } = data.description.values.lattice;
    const layers = Object.fromEntries(data.values.map((layer) => [layer.id, layer]));
    const picked = [];
    for (let i = 0; i < 600; ++i) {
      const x = (i * 97) % width;
      const y = 1 + ((i * 53) % (height - 2));
      const colours = {};
      for (const id of ['elevation', 'temperature', 'moisture', 'rainfall', 'soil']) {
        const layer = layers[id];
        colours[id] = legendColour(id, layer.offset + layer.step * layer.levels[y * width + x]);
      }
      picked.push({ lon: lon0 + x * dLon, lat: lat0 + y * dLat, colours });
    }
    return picked;
  });
  for (const layer of ['elevation', 'temperature', 'moisture', 'rainfall', 'soil']) {
    const differences = cells.map(({ lon, lat, colours }) => {
      const [{ x, y }] = cellsNear(lon, lat);
      const seen = panelColour(layer, x, y);
      // The rainfall panel's red says land or water, not rain.
      const channels = layer === 'rainfall' ? [1, 2] : [0, 1, 2];
      return Math.max(...channels.map((c) => Math.abs(seen[c] - colours[layer][c])));
    }).sort((a, b) => a - b);
    const median = differences[differences.length >> 1];
    assert.ok(median <= 4, `${layer}: median difference ${median}, quartiles ${differences[150]} ${differences[450]}`);
  }
  await page().click('#layer-ground');
});

test('the readout agrees with layers.tif within each step', async () => {
  const pixels = [[Centre.x + 3, Centre.y - 7], [Centre.x + 151, Centre.y + 83], [Centre.x - 41, Centre.y - 173], [Centre.x + 233, Centre.y + 10]];
  const readings = [];
  for (const [x, y] of pixels) {
    await page().mouse.move(x, y);
    readings.push(await page().$eval('#readout', (element) => ({ ...element.dataset })));
  }
  const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
  const input = readings.map((reading) => `${reading.lon} ${reading.lat}`).join('\n');
  const fromFile = execFileSync(python, [new URL('read_layers.py', import.meta.url).pathname, join(folder, 'layers.tif')], { input })
    .toString().trim().split('\n').map((line) => JSON.parse(line));
  const seaLevel = description.planet.statistics.seaLevel;
  const bands = { elevation: 'elevation', temperature: 'temperature', moisture: 'moisture', rainfall: 'rainfall', waterFlow: 'water_flow', soil: 'soil' };
  readings.forEach((reading, i) => {
    const values = JSON.parse(reading.values);
    for (const layer of description.values.layers) {
      const expected = fromFile[i][bands[layer.id]] - (layer.id === 'elevation' ? seaLevel : 0);
      const error = Math.abs(values[layer.id] - expected);
      assert.ok(error <= layer.step / 2 + 1e-6 * Math.abs(expected) + 1e-9,
        `${layer.id} at ${reading.lon}, ${reading.lat}: page ${values[layer.id]}, layers.tif ${expected}, step ${layer.step}`);
    }
  });
  const text = await page().$eval('#steps', (element) => element.textContent);
  assert.match(text, /255 equal steps/);
});

test("the flat map at one pixel a cell is ground.png's pixel grid", async () => {
  await page().click('#fold');
  await page().keyboard.press('1');
  const shot = await screenshot();
  const { left, top } = await page().evaluate(() => window.geoweavePage.viewer.flatOrigin());
  const panel = await page().$eval('#panel', (element) => element.getBoundingClientRect().toJSON());
  let compared = 0;
  const wrong = [];
  for (let j = 0; j < Viewport.height; ++j) {
    for (let i = 0; i < Viewport.width; ++i) {
      if (i <= panel.right && j <= panel.bottom) continue;
      const x = left + i;
      const row = Width / 2 - top + j;
      if (x < 0 || x >= Width || row < 0 || row >= Width / 2) continue;
      ++compared;
      if (shot.rgb(i, j).join() !== ground.rgb(x, row).join()) wrong.push(`(${i}, ${j}) vs (${x}, ${row}) ${shot.rgb(i, j)} ${ground.rgb(x, row)}`);
    }
  }
  assert.ok(compared > 0.8 * Width * (Width / 2), `compared ${compared} pixels`);
  assert.deepEqual(wrong.slice(0, 5), []);
  await page().click('#fold');
  await page().click('#mode-globe');
});

// The rivers as the maps draw them: over land only, never over the sea or
// a lake (where the maps' river mask is 0), on the flat map and on the globe.
test('the rivers change land pixels only', async () => {
  await page().click('#fold');
  await page().keyboard.press('1');
  const without = await screenshot();
  await page().keyboard.press('r');
  const drawn = await screenshot();
  await page().keyboard.press('r');
  const { left, top } = await page().evaluate(() => window.geoweavePage.viewer.flatOrigin());
  const mask = await page().evaluate(() => Array.from(window.geoweavePage.data.rivers.mask));
  const panel = await page().$eval('#panel', (element) => element.getBoundingClientRect().toJSON());
  let changed = 0;
  const overWater = [];
  for (let j = 0; j < Viewport.height; ++j) {
    for (let i = 0; i < Viewport.width; ++i) {
      if (i <= panel.right && j <= panel.bottom) continue;
      const x = left + i;
      const row = Width / 2 - top + j;
      if (x < 0 || x >= Width || row < 0 || row >= Width / 2) continue;
      if (drawn.rgb(i, j).join() === without.rgb(i, j).join()) continue;
      ++changed;
      if (mask[row * Width + x] === 0) overWater.push(`(${x}, ${row})`);
    }
  }
  assert.ok(changed > 20, `${changed} pixels changed`);
  assert.deepEqual(overWater.slice(0, 5), []);

  // On the globe, zoomed in on the most opaque river end: a changed pixel is
  // one whose point (as the page picks it) lies on land, or within a
  // hundredth of a cell of it.
  await page().keyboard.press('g');
  await page().evaluate(() => {
    const { viewer, data } = window.geoweavePage;
    const { segments, opacities } = data.rivers;
    const end = opacities.indexOf(Math.max(...opacities));
    viewer.setCentre(segments[2 * end], segments[2 * end + 1]);
    viewer.zoomBy(6, 400, 300);
  });
  const globeWithout = await screenshot();
  await page().keyboard.press('r');
  const globeDrawn = await screenshot();
  await page().keyboard.press('r');
  const pixels = [];
  for (let j = 0; j < Viewport.height; j += 1) {
    for (let i = 0; i < Viewport.width; i += 1) {
      if (globeDrawn.rgb(i, j).join() !== globeWithout.rgb(i, j).join()) pixels.push([i + 0.5, j + 0.5]);
    }
  }
  const points = await page().evaluate((list) => list.map(([x, y]) => window.geoweavePage.viewer.pick(x, y)), pixels);
  const onWater = points.filter((point) => point && cellsNear(point.lon, point.lat).every(({ x, y }) => mask[y * Width + x] === 0));
  assert.ok(pixels.length > 20, `${pixels.length} pixels changed on the globe`);
  assert.deepEqual(onWater.slice(0, 5), []);
  await page().click('#fold');
  await page().keyboard.press('Home');
});

test('the panel states the settings, the statistics and links the files beside it', async () => {
  const settings = await page().$eval('#settings', (element) => element.textContent);
  assert.match(settings, /seed\s*19800518/);
  const statistics = await page().$eval('#statistics', (element) => element.textContent);
  assert.match(statistics, new RegExp(`seaLevel\\s*${description.planet.statistics.seaLevel}`));
  const links = await page().$$eval('#files a', (elements) => elements.map((a) => a.getAttribute('href')));
  assert.deepEqual(links.sort(), ['composite.png', 'ground.png', 'layers.tif', 'planet.json']);
  assert.deepEqual(session.problems, []);
});

// The planet page: reads the data geoweave wrote into it, draws the globe
// and wires the panel. Nothing is fetched: every byte is in the page.
import { attachControls } from './controls';
import { readDescription, readPicture, readRivers, readValues, type PlanetDescription, type ValueLayer } from './planetData';
import { legendFor, showLegend, type Legend, type Rgb } from './legend';
import { LayerNames, readoutText, stepsText, valuesAt } from './readout';
import { Viewer, type Mode } from './viewer';

function byId<T extends HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

function fillTable(table: HTMLTableElement, entries: Record<string, unknown>): void {
  for (const [name, value] of Object.entries(entries)) {
    const row = table.insertRow();
    row.insertCell().textContent = name;
    const shown = typeof value === 'object' && value !== null ? (value as { name?: string }).name ?? JSON.stringify(value) : String(value);
    row.insertCell().textContent = shown;
  }
}

function buildPanel(viewer: Viewer, description: PlanetDescription): void {
  const layers = byId<HTMLDivElement>('layers');
  const legend = byId<HTMLDivElement>('legend');
  const legendOf = (id: string): Legend | null => legendFor(id, description.maps.scales, description.rivers.colour);
  const buttons: HTMLButtonElement[] = [];
  for (const id of description.maps.pictures) {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = `layer-${id}`;
    button.textContent = LayerNames[id] ?? id;
    button.addEventListener('click', () => {
      viewer.setLayer(id);
      for (const other of buttons) other.classList.toggle('on', other === button);
      showLegend(legend, legendOf(id));
      legend.dataset.layer = id;
    });
    buttons.push(button);
    layers.append(button);
  }
  buttons[0]?.classList.add('on');
  const first = description.maps.pictures[0];
  if (first !== undefined) {
    showLegend(legend, legendOf(first));
    legend.dataset.layer = first;
  }

  // The panel folds away to its heading, leaving the planet in view.
  const panel = byId('panel');
  const fold = byId<HTMLButtonElement>('fold');
  const setFolded = (folded: boolean): void => {
    panel.classList.toggle('folded', folded);
    fold.setAttribute('aria-expanded', String(!folded));
    fold.textContent = folded ? 'Show' : 'Hide';
    fold.title = folded ? 'Show the panel (P)' : 'Fold the panel away (P)';
  };
  fold.addEventListener('click', () => setFolded(!panel.classList.contains('folded')));

  const setMode = (mode: Mode): void => {
    viewer.setMode(mode);
    byId('mode-globe').classList.toggle('on', mode === 'globe');
    byId('mode-flat').classList.toggle('on', mode === 'flat');
  };
  byId('mode-globe').addEventListener('click', () => setMode('globe'));
  byId('mode-flat').addEventListener('click', () => setMode('flat'));
  const home = (): void => viewer.home();
  byId('home').addEventListener('click', home);
  const toggles: Array<[string, (on: boolean) => void]> = [
    ['rivers', (on) => viewer.setOverlay('rivers', on)],
    ['graticule', (on) => viewer.setOverlay('graticule', on)],
    ['lighting', (on) => viewer.setLighting(on)],
  ];
  for (const [id, apply] of toggles) {
    const box = byId<HTMLInputElement>(id);
    box.addEventListener('change', () => apply(box.checked));
  }
  const flip = (id: string): void => {
    const box = byId<HTMLInputElement>(id);
    box.checked = !box.checked;
    box.dispatchEvent(new Event('change'));
  };
  window.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const actions: Record<string, () => void> = {
      Home: home, '0': home, g: () => setMode('globe'), f: () => setMode('flat'),
      '1': () => { setMode('flat'); viewer.flatActualSize(); },
      l: () => flip('lighting'), r: () => flip('rivers'),
      p: () => setFolded(!panel.classList.contains('folded')),
    };
    const action = actions[event.key.length === 1 ? event.key.toLowerCase() : event.key];
    if (action) {
      event.preventDefault();
      action();
    }
  });

  const { planet, files } = description;
  fillTable(byId('settings'), planet.settings);
  fillTable(byId('statistics'), planet.statistics);
  byId('about').querySelector('summary')!.textContent = `Seed ${String(planet.settings.seed)}: settings and statistics`;
  const links = byId<HTMLDivElement>('files');
  for (const name of files) {
    const link = document.createElement('a');
    link.href = encodeURI(name);
    link.textContent = name;
    links.append(link);
  }
}

async function start(): Promise<void> {
  // The globe's first frame needs the ground-cover map alone; the rest is
  // decoded after it.
  const description = readDescription();
  const canvas = byId<HTMLCanvasElement>('view');
  const viewer = new Viewer(canvas, description, await readPicture('ground'));
  buildPanel(viewer, description);
  let pointerMoved = (_x: number, _y: number): void => {};
  attachControls(viewer, (x, y) => pointerMoved(x, y));
  viewer.draw();
  const firstFrameMs = await viewer.whenFirstFrame();

  const others = description.maps.pictures.filter((id) => id !== 'ground');
  const [pictures, values, rivers] = await Promise.all([
    Promise.all(others.map(readPicture)), readValues(description), readRivers(),
  ]);
  others.forEach((id, i) => viewer.addPicture(id, pictures[i]));
  viewer.setRivers(rivers);
  byId('steps').textContent = stepsText(values, description.values.levels);
  pointerMoved = readoutFor(viewer, values, description);
  // The legends' colour of a value, for scripts and tests.
  const legendColour = (id: string, value: number): Rgb | null => {
    const legend = legendFor(id, description.maps.scales, description.rivers.colour);
    return legend?.kind === 'ramp' ? legend.colour(value) : null;
  };
  Object.assign(window, { geoweavePage: { viewer, data: { description, values, rivers }, firstFrameMs, legendColour } });
  document.body.dataset.ready = 'true';
}

// Shows the values under the pointer; takes the pointer's moves.
function readoutFor(viewer: Viewer, values: ValueLayer[], description: PlanetDescription): (x: number, y: number) => void {
  const readout = byId<HTMLDivElement>('readout');
  const lattice = description.values.lattice;
  let pointer: { x: number; y: number } | null = null;
  const showReadout = (): void => {
    const point = pointer ? viewer.pick(pointer.x, pointer.y) : null;
    if (!point) {
      readout.textContent = 'Point at the planet';
      delete readout.dataset.lon;
      delete readout.dataset.lat;
      delete readout.dataset.values;
      return;
    }
    const at = valuesAt(values, lattice, point.lon, point.lat);
    readout.textContent = readoutText(values, at, point.lon, point.lat);
    // The numbers as read, for scripts and tests.
    readout.dataset.lon = String(point.lon);
    readout.dataset.lat = String(point.lat);
    readout.dataset.values = JSON.stringify(at);
  };
  viewer.onChange = showReadout;
  return (x, y) => {
    pointer = { x, y };
    showReadout();
  };
}

start().catch((error: unknown) => {
  document.body.dataset.ready = 'failed';
  console.error(error instanceof Error ? error.stack ?? error.message : error);
  byId('readout').textContent = `This page cannot show its planet: ${String(error)}`;
});

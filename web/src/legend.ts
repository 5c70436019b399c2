// The legend of each picture: the colour scale of a panel over the range the
// planet's renderer gave it (a ramp, with its unit), or the ground map's
// colours (swatches). The ramps repeat the renderer's panel colours
// (render/MapColouring.cpp): an intensity 0..1 stored as its truncated byte.
//
// Example: temperature runs from blue (0, 0, 255) at the planet's coldest to
// red (255, 0, 0) at its hottest; halfway it is (127, 0, 127).
import type { ColourScales } from './planetData';
import { valueText } from './readout';

export type Rgb = [number, number, number];

export interface Ramp {
  kind: 'ramp';
  title: string;
  unit: string;
  low: number;
  high: number;
  marks: number[]; // values labelled under the bar, low to high
  note?: string;
  colour: (value: number) => Rgb;
}

export interface Swatches {
  kind: 'swatches';
  title: string;
  entries: Array<{ label: string; colour: Rgb }>;
}

export type Legend = Ramp | Swatches;

function byte(intensity: number): number {
  if (!(intensity > 0)) return 0;
  return Math.trunc(Math.min(intensity, 1) * 255);
}

function share(value: number, low: number, span: number, flat: number): number {
  return span > 0 ? (value - low) / span : flat;
}

// The legend of picture id, or null for a picture without one.
export function legendFor(id: string, scales: ColourScales, river: Rgb): Legend | null {
  const { elevationLow, elevationHigh, seaLevel, elevationUnit, temperatureLow, temperatureHigh, largestRainfall, maxSoil } =
    scales;
  switch (id) {
    case 'ground':
      return {
        kind: 'swatches',
        title: 'Ground cover',
        entries: [
          { label: 'vegetation', colour: [0, 128, 0] },
          { label: 'vegetation, hot or cold', colour: [0, 48, 0] },
          { label: 'bare ground', colour: [96, 96, 0] },
          { label: 'cold bare ground', colour: [96, 48, 0] },
          { label: 'desert', colour: [255, 255, 0] },
          { label: 'ice and snow', colour: [255, 255, 255] },
          { label: 'sea and lakes', colour: [19, 19, 178] },
          { label: 'rivers', colour: river },
        ],
      };
    case 'elevation': {
      // Shown against sea level, as the readout does; below it the blue of
      // standing water.
      const span = elevationHigh - elevationLow;
      return {
        kind: 'ramp', title: 'Elevation', unit: elevationUnit ?? 'elevation units above sea level',
        low: elevationLow - seaLevel, high: elevationHigh - seaLevel,
        marks: [elevationLow - seaLevel, 0, elevationHigh - seaLevel],
        note: 'the sea blue below sea level',
        colour: (value) => {
          const e = Math.min(Math.max(share(value + seaLevel, elevationLow, span, 0.5), 0), 1);
          return value < 0 ? [byte(e * 0.5), byte(e * 0.5), 178] : [byte(e), byte(e), byte(e)];
        },
      };
    }
    case 'temperature':
      return {
        kind: 'ramp', title: 'Temperature', unit: '°C', low: temperatureLow, high: temperatureHigh,
        marks: [temperatureLow, 0, temperatureHigh].filter((v) => v >= temperatureLow && v <= temperatureHigh),
        colour: (value) => {
          const t = share(value, temperatureLow, temperatureHigh - temperatureLow, 0.5);
          return [byte(t), 0, byte(1 - t)];
        },
      };
    case 'moisture':
      return {
        kind: 'ramp', title: 'Moisture', unit: 'fraction of saturated air', low: 0, high: 1, marks: [0, 0.5, 1],
        colour: (value) => [0, 0, byte(Math.min(value, 1))],
      };
    case 'rainfall':
      return {
        kind: 'ramp', title: 'Rainfall', unit: 'moisture units', low: 0, high: largestRainfall,
        marks: [0, largestRainfall], note: 'on standing water without the red',
        colour: (value) => {
          const r = largestRainfall > 0 ? value / largestRainfall : 0;
          return [byte(0.1), byte(r), byte(r / 2)];
        },
      };
    case 'soil':
      return {
        kind: 'ramp', title: 'Soil', unit: 'elevation units', low: 0, high: maxSoil, marks: [0, maxSoil],
        note: 'lakes above sea level tinted red',
        colour: (value) => {
          const g = byte(1 - value / maxSoil);
          return [g, g, g];
        },
      };
    default:
      return null;
  }
}

const css = ([r, g, b]: Rgb): string => `rgb(${r}, ${g}, ${b})`;

// Fills element with the legend: a title, then the ramp's bar (one column a
// step of its range) with its marks, or the swatches.
export function showLegend(element: HTMLElement, legend: Legend | null): void {
  element.replaceChildren();
  element.hidden = legend === null;
  if (!legend) return;
  const title = document.createElement('div');
  title.className = 'legend-title';
  title.textContent = legend.kind === 'ramp' ? `${legend.title}, ${legend.unit}` : legend.title;
  element.append(title);
  if (legend.kind === 'swatches') {
    const list = document.createElement('div');
    list.className = 'swatches';
    for (const entry of legend.entries) {
      const item = document.createElement('span');
      const swatch = document.createElement('i');
      swatch.style.background = css(entry.colour);
      item.append(swatch, entry.label);
      list.append(item);
    }
    element.append(list);
    return;
  }
  const columns = 256;
  const bar = document.createElement('canvas');
  bar.className = 'ramp';
  bar.width = columns;
  bar.height = 1;
  const context = bar.getContext('2d');
  if (context) {
    const pixels = context.createImageData(columns, 1);
    for (let x = 0; x < columns; ++x) {
      const value = legend.low + ((legend.high - legend.low) * (x + 0.5)) / columns;
      pixels.data.set([...legend.colour(value), 255], 4 * x);
    }
    context.putImageData(pixels, 0, 0);
  }
  const marks = document.createElement('div');
  marks.className = 'marks';
  const span = legend.high - legend.low;
  for (const value of legend.marks) {
    const mark = document.createElement('span');
    const at = span > 0 ? (value - legend.low) / span : 0;
    mark.style.left = `${(100 * at).toFixed(2)}%`;
    mark.style.transform = `translateX(${(-100 * at).toFixed(2)}%)`;
    mark.textContent = valueText(value, 0);
    marks.append(mark);
  }
  element.append(bar, marks);
  if (legend.note) {
    const note = document.createElement('div');
    note.className = 'legend-note';
    note.textContent = legend.note;
    element.append(note);
  }
}

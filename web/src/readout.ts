// The words and numbers of the readout and the settings panel.
import { valueAt } from './geography';
import type { Lattice, ValueLayer } from './planetData';

export const LayerNames: Record<string, string> = {
  ground: 'Ground',
  elevation: 'Elevation',
  temperature: 'Temperature',
  moisture: 'Moisture',
  rainfall: 'Rainfall',
  soil: 'Soil',
};

const ValueNames: Record<string, { label: string; unit: string; digits: number }> = {
  elevation: { label: 'Elevation', unit: 'above sea level', digits: 4 },
  temperature: { label: 'Temperature', unit: '°C', digits: 1 },
  moisture: { label: 'Moisture', unit: '', digits: 3 },
  rainfall: { label: 'Rainfall', unit: 'moisture units', digits: 4 },
  waterFlow: { label: 'Water flow', unit: 'per turn', digits: 7 },
  soil: { label: 'Soil', unit: '', digits: 5 },
};

export function degreesText(value: number, positive: string, negative: string): string {
  return `${Math.abs(value).toFixed(2)}° ${value < 0 ? negative : positive}`;
}

// Decimals enough to show a value to its quantisation step.
function stepDecimals(layer: ValueLayer, fallback: number): number {
  if (!(layer.step > 0)) return fallback;
  return Math.min(Math.max(Math.ceil(-Math.log10(layer.step)) + 1, 0), 10);
}

// Below this many decimals a value is written out; smaller ones as 1.23e-9.
const MaxDecimals = 10;
const SignificantDigits = 3;

// A value with the decimals its step asks for, and never fewer than three
// significant digits, so that a small value (water flow on a wide map, where
// the step is coarse against most flows) does not read as 0.00000. Zero is 0.
export function valueText(value: number, decimals: number): string {
  if (value === 0) return '0';
  const magnitude = Math.floor(Math.log10(Math.abs(value)));
  const needed = Math.max(decimals, SignificantDigits - 1 - magnitude, 0);
  return needed > MaxDecimals ? value.toExponential(SignificantDigits - 1) : value.toFixed(needed);
}

// Every layer's value at a point, by layer id.
export function valuesAt(values: ValueLayer[], lattice: Lattice, lon: number, lat: number): Record<string, number> {
  return Object.fromEntries(values.map((layer) => [layer.id, valueAt(layer, lattice, lon, lat)]));
}

export function readoutText(values: ValueLayer[], at: Record<string, number>, lon: number, lat: number): string {
  const lines = [`Longitude ${degreesText(lon, 'E', 'W')}`, `Latitude  ${degreesText(lat, 'N', 'S')}`];
  for (const layer of values) {
    const name = ValueNames[layer.id] ?? { label: layer.id, unit: '', digits: 4 };
    const value = at[layer.id];
    if (layer.id === 'elevation' && value < 0) {
      lines.push(`${name.label} ${valueText(-value, stepDecimals(layer, name.digits))} below sea level`);
      continue;
    }
    lines.push(`${name.label} ${valueText(value, stepDecimals(layer, name.digits))} ${name.unit}`.trimEnd());
  }
  return lines.join('\n');
}

export function stepsText(values: ValueLayer[], levels: number): string {
  const steps = values.map((layer) => `${ValueNames[layer.id]?.label ?? layer.id} ${layer.step.toPrecision(3)}`);
  return `Values are kept in ${levels} equal steps of each layer's range, so each is within half a step ` +
    `of layers.tif: ${steps.join(', ')}.`;
}

// Longitudes and latitudes (degrees) against the cells of a lattice, and the
// sphere directions the globe draws them at: longitude 0, latitude 0 faces +z,
// east is +x, north +y.
import type { Lattice, ValueLayer } from './planetData';

export const Degree = Math.PI / 180;

export function wrapLongitude(lon: number): number {
  const wrapped = ((((lon + 180) % 360) + 360) % 360) - 180;
  return wrapped === -180 && lon > 0 ? 180 : wrapped;
}

// The nearest stored cell (column, row) of a point; columns wrap round the globe.
export function nearestCell(lattice: Lattice, lon: number, lat: number): { x: number; y: number } {
  const column = Math.round((lon - lattice.lon0) / lattice.dLon);
  const x = ((column % lattice.width) + lattice.width) % lattice.width;
  const row = Math.round((lat - lattice.lat0) / lattice.dLat);
  return { x, y: Math.min(Math.max(row, 0), lattice.height - 1) };
}

export function valueAt(layer: ValueLayer, lattice: Lattice, lon: number, lat: number): number {
  const { x, y } = nearestCell(lattice, lon, lat);
  return layer.offset + layer.step * layer.levels[y * lattice.width + x];
}

export function direction(lon: number, lat: number, radius = 1): [number, number, number] {
  const c = Math.cos(lat * Degree);
  return [radius * c * Math.sin(lon * Degree), radius * Math.sin(lat * Degree), radius * c * Math.cos(lon * Degree)];
}

export function lonLatOf(x: number, y: number, z: number): { lon: number; lat: number } {
  const length = Math.hypot(x, y, z);
  return { lon: Math.atan2(x, z) / Degree, lat: Math.asin(Math.min(Math.max(y / length, -1), 1)) / Degree };
}

// The pieces of a segment that do not cross the antimeridian (one, or two).
export function splitAtAntimeridian(
  lonA: number, latA: number, lonB: number, latB: number,
): Array<[number, number, number, number]> {
  const step = lonB - lonA;
  if (Math.abs(step) <= 180) return [[lonA, latA, lonB, latB]];
  const edge = step < 0 ? 180 : -180;
  const unwrappedB = step < 0 ? lonB + 360 : lonB - 360;
  const t = (edge - lonA) / (unwrappedB - lonA);
  const lat = latA + t * (latB - latA);
  return [[lonA, latA, edge, lat], [-edge, lat, lonB, latB]];
}

// The planet's data as geoweave writes them into the page: a JSON
// description (script#planet-data) and base64 script elements for the
// pictures (PNG), the value layers and the rivers (both zlib-deflated).

// Where the stored cells of a picture or layer lie: column x at longitude
// lon0 + x dLon, stored row r (north first) at latitude lat0 + r dLat, degrees.
export interface Lattice {
  width: number;
  height: number;
  lon0: number;
  dLon: number;
  lat0: number;
  dLat: number;
}

export interface ValueLayerInfo {
  id: string;
  unit: string;
  offset: number; // value of level 0
  step: number; // value of one level
}

// The ranges the panels' colours run over, as the renderer took them.
export interface ColourScales {
  elevationLow: number; // in elevationUnit: elevation units, or metres on a world planet
  elevationHigh: number;
  seaLevel: number; // 0 on a world planet, whose elevations are above sea level
  elevationUnit?: string;
  temperatureLow: number; // degrees Celsius
  temperatureHigh: number;
  largestRainfall: number; // moisture units
  maxSoil: number; // elevation units
}

export interface PlanetDescription {
  planet: {
    program: { name: string; version: string };
    settings: Record<string, unknown>;
    statistics: Record<string, number>;
    units: Record<string, string>;
  };
  maps: { lattice: Lattice; pictures: string[]; scales: ColourScales };
  values: { lattice: Lattice; levels: number; layers: ValueLayerInfo[] };
  rivers: { segments: number; colour: [number, number, number] };
  files: string[];
}

export interface ValueLayer extends ValueLayerInfo {
  levels: Uint8Array; // one a cell, north row first
}

function elementText(id: string): string {
  const element = document.getElementById(id);
  if (!element || element.textContent === null) throw new Error(`The page has no data "${id}"`);
  return element.textContent;
}

function base64Bytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function inflate(bytes: Uint8Array<ArrayBuffer>): Promise<Uint8Array> {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The PNG's own bytes: no colour conversion, so that a texel is the file's pixel.
function decodePicture(bytes: Uint8Array<ArrayBuffer>): Promise<ImageBitmap> {
  return createImageBitmap(new Blob([bytes], { type: 'image/png' }), {
    colorSpaceConversion: 'none',
    premultiplyAlpha: 'none',
  });
}

// Each stored byte is the difference to the cell before it in its row.
export function undoRowDifferences(bytes: Uint8Array, width: number): Uint8Array {
  const levels = new Uint8Array(bytes.length);
  for (let start = 0; start < bytes.length; start += width) {
    let level = 0;
    for (let x = 0; x < width && start + x < bytes.length; ++x) {
      level = (level + bytes[start + x]) & 0xff;
      levels[start + x] = level;
    }
  }
  return levels;
}

export function riverDegrees(bytes: Uint8Array): Float32Array {
  const numbers = bytes.length >> 1;
  const degrees = new Float32Array(numbers);
  for (let i = 0; i < numbers; ++i) {
    const n = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    degrees[i] = i % 2 === 0 ? -180 + (360 * n) / 65535 : -90 + (180 * n) / 65535;
  }
  return degrees;
}

export function readDescription(): PlanetDescription {
  return JSON.parse(elementText('planet-data')) as PlanetDescription;
}

export function readPicture(id: string): Promise<ImageBitmap> {
  return decodePicture(base64Bytes(elementText(`map-${id}`)));
}

export function readValues(description: PlanetDescription): Promise<ValueLayer[]> {
  const width = description.values.lattice.width;
  return Promise.all(description.values.layers.map(async (info) => ({
    ...info,
    levels: undoRowDifferences(await inflate(base64Bytes(elementText(`value-${info.id}`))), width),
  })));
}

// The rivers as the maps draw them: the segments, each vertex's opacity
// (0..1) and the maps' river mask (a byte a map pixel, north row first,
// scaling the opacity there: 0 on standing water).
export interface Rivers {
  segments: Float32Array; // longitude, latitude of the start, then of the end, degrees
  opacities: Float32Array; // one a vertex
  mask: Uint8Array;
}

export async function readRivers(): Promise<Rivers> {
  const [segments, opacities, mask] = await Promise.all(
    ['river-segments', 'river-opacities', 'river-mask'].map(async (id) => inflate(base64Bytes(elementText(id)))));
  return { segments: riverDegrees(segments), opacities: Float32Array.from(opacities, (byte) => byte / 255), mask };
}

// Line geometry over the maps: the river segments and a graticule every 30
// degrees, on the globe (points just above the unit sphere) or on the flat
// map (texel coordinates of the maps' lattice, y up).
import * as THREE from 'three';
import { direction, splitAtAntimeridian } from './geography';
import type { Lattice } from './planetData';

// Where a longitude and latitude go: three numbers pushed to the array.
type Place = (lon: number, lat: number, out: number[]) => void;

export function globePlace(radius: number): Place {
  return (lon, lat, out) => out.push(...direction(lon, lat, radius));
}

export function flatPlace(lattice: Lattice): Place {
  // The cell at (x, r) covers texels x..x+1 and, y up, H-r-1..H-r.
  return (lon, lat, out) => {
    out.push((lon - lattice.lon0) / lattice.dLon + 0.5, lattice.height - ((lat - lattice.lat0) / lattice.dLat + 0.5), 0);
  };
}

function segments(points: number[], colour: THREE.Color, opacity: number): THREE.LineSegments {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(points, 3));
  const material = new THREE.LineBasicMaterial({ color: colour, transparent: opacity < 1, opacity });
  return new THREE.LineSegments(geometry, material);
}

// The river segments' geometry: positions, and each vertex's opacity as an
// attribute "opacity" (a piece cut at the antimeridian takes the opacity
// there, as the line would have it). The material is the viewer's.
export function riverGeometry(segments: Float32Array, opacities: Float32Array, place: Place): THREE.BufferGeometry {
  const points: number[] = [];
  const opacity: number[] = [];
  for (let i = 0, v = 0; i + 3 < segments.length; i += 4, v += 2) {
    const [lonA, latA, lonB, latB] = [segments[i], segments[i + 1], segments[i + 2], segments[i + 3]];
    const [from, to] = [opacities[v] ?? 1, opacities[v + 1] ?? 1];
    const pieces = splitAtAntimeridian(lonA, latA, lonB, latB);
    // The share of the way from A where the antimeridian cuts the segment.
    const cut = pieces.length === 2 ? Math.abs(pieces[0][2] - lonA) / (360 - Math.abs(lonB - lonA)) : 1;
    const at = (t: number): number => from + (to - from) * t;
    pieces.forEach(([lonP, latP, lonQ, latQ], n) => {
      place(lonP, latP, points);
      place(lonQ, latQ, points);
      opacity.push(n === 0 ? from : at(cut), n === 0 ? at(cut) : to);
    });
  }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(points, 3));
  geometry.setAttribute('opacity', new THREE.Float32BufferAttribute(opacity, 1));
  return geometry;
}

export function graticuleLines(place: Place): THREE.LineSegments {
  const points: number[] = [];
  const step = 2;
  for (let lon = -180; lon <= 180; lon += 30) {
    for (let lat = -90; lat < 90; lat += step) {
      place(lon, lat, points);
      place(lon, lat + step, points);
    }
  }
  for (let lat = -60; lat <= 60; lat += 30) {
    for (let lon = -180; lon < 180; lon += step) {
      place(lon, lat, points);
      place(lon + step, lat, points);
    }
  }
  return segments(points, new THREE.Color(1, 1, 1), 0.35);
}

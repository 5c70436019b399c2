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

export function riverLines(rivers: Float32Array, place: Place): THREE.LineSegments {
  const points: number[] = [];
  for (let i = 0; i + 3 < rivers.length; i += 4) {
    for (const [lonA, latA, lonB, latB] of splitAtAntimeridian(rivers[i], rivers[i + 1], rivers[i + 2], rivers[i + 3])) {
      place(lonA, latA, points);
      place(lonB, latB, points);
    }
  }
  return segments(points, new THREE.Color(0.16, 0.42, 0.95), 1);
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

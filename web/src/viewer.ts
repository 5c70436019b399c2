// The planet drawn with three.js, as a globe or as the flat equirectangular
// map, from the same textures: each fragment works out its longitude and
// latitude and reads the picture's cell there through the maps' lattice, so
// the globe shows exactly the map's pixels and the flat map is the picture
// itself, one texel a cell. Rivers and the graticule are lines over it.
import * as THREE from 'three';
import { Degree, lonLatOf, wrapLongitude } from './geography';
import { flatPlace, globePlace, graticuleLines, riverGeometry } from './overlays';
import type { Lattice, PlanetDescription, Rivers } from './planetData';

export type Mode = 'globe' | 'flat';

const GlobeVertex = /* glsl */ `
varying vec3 vDirection;
varying vec3 vNormalView;
void main() {
  vDirection = position;
  vNormalView = normalize(normalMatrix * normal);
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}`;

const GlobeFragment = /* glsl */ `
uniform sampler2D map;
uniform vec4 lattice; // lon0, dLon, lat0, dLat in degrees
uniform vec2 size;    // columns, rows
uniform float lighting;
uniform vec3 light;   // towards the light, view space
varying vec3 vDirection;
varying vec3 vNormalView;
const float Degree = 0.017453292519943295;
void main() {
  vec3 d = normalize(vDirection);
  float lon = atan(d.x, d.z) / Degree;
  float lat = asin(clamp(d.y, -1.0, 1.0)) / Degree;
  vec2 uv = vec2((lon - lattice.x) / lattice.y + 0.5, (lat - lattice.z) / lattice.w + 0.5) / size;
  // The mipmap level from derivatives that do not jump where the longitude
  // wraps round.
  vec2 shifted = vec2(fract(uv.x + 0.5), uv.y);
  vec2 dx = dFdx(uv);
  vec2 dy = dFdy(uv);
  vec2 dxShifted = dFdx(shifted);
  vec2 dyShifted = dFdy(shifted);
  if (abs(dxShifted.x) < abs(dx.x)) dx.x = dxShifted.x;
  if (abs(dyShifted.x) < abs(dy.x)) dy.x = dyShifted.x;
  vec3 colour = textureGrad(map, uv, dx, dy).rgb;
  float shade = clamp(0.3 + 0.85 * max(dot(normalize(vNormalView), light), 0.0), 0.0, 1.0);
  gl_FragColor = vec4(colour * mix(1.0, shade, lighting), 1.0);
}`;

const FlatVertex = /* glsl */ `
varying vec2 vUv;
void main() {
  vUv = uv;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}`;

const FlatFragment = /* glsl */ `
uniform sampler2D map;
varying vec2 vUv;
void main() {
  gl_FragColor = vec4(texture(map, vec2(vUv.x, 1.0 - vUv.y)).rgb, 1.0);
}`;

// The rivers as the maps draw them: a vertex's opacity, scaled by the river
// mask at the map pixel under the fragment, which is 0 on standing water, so
// no river is drawn over the sea or a lake. The pixel is found from the
// fragment's place on the screen, as Viewer.pick finds it, not from the
// line's position: a line's fragments reach half a pixel either side of it.
const RiverVertex = /* glsl */ `
attribute float opacity;
varying float vOpacity;
void main() {
  vOpacity = opacity;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}`;

const RiverFragment = /* glsl */ `
uniform sampler2D mask;
uniform vec4 lattice;   // lon0, dLon, lat0, dLat in degrees
uniform vec2 size;      // columns, rows
uniform vec3 colour;
uniform int flatMap;    // 1: the flat map, 0: the globe
uniform vec4 screen;    // view width and height (CSS pixels), device pixels a CSS pixel, drawing buffer height
uniform float scale;    // CSS pixels a texel (flat map) or a radian at the globe's centre
uniform vec2 flatOrigin; // texel coordinates of the view's top-left corner, y up
uniform mat3 unturn;    // from the view to the globe's own axes
varying float vOpacity;
const float Degree = 0.017453292519943295;
void main() {
  vec2 css = vec2(gl_FragCoord.x, screen.w - gl_FragCoord.y) / screen.z;
  vec2 cell;
  if (flatMap == 1) {
    vec2 texel = vec2(flatOrigin.x + css.x / scale, flatOrigin.y - css.y / scale);
    cell = vec2(floor(texel.x), size.y - 1.0 - floor(texel.y));
  } else {
    vec2 p = vec2(css.x - 0.5 * screen.x, 0.5 * screen.y - css.y) / scale;
    vec3 d = unturn * vec3(p, sqrt(max(1.0 - dot(p, p), 0.0)));
    float lon = atan(d.x, d.z) / Degree;
    float lat = asin(clamp(d.y / length(d), -1.0, 1.0)) / Degree;
    cell = floor(vec2((lon - lattice.x) / lattice.y, (lat - lattice.z) / lattice.w) + 0.5);
  }
  cell.x = mod(cell.x, size.x);
  cell.y = clamp(cell.y, 0.0, size.y - 1.0);
  float opacity = vOpacity * texelFetch(mask, ivec2(cell), 0).r;
  if (opacity <= 0.0) discard;
  gl_FragColor = vec4(colour, opacity);
}`;

// The globe's radius fills this share of the view's height at zoom 1.
const GlobeMargin = 1.08;
const MaxGlobeZoom = 64;

export interface Pick {
  lon: number;
  lat: number;
}

export class Viewer {
  readonly renderer: THREE.WebGLRenderer;
  mode: Mode = 'globe';
  // The point at the globe's centre, degrees, and its zoom (1: whole globe).
  centreLon = 0;
  centreLat = 0;
  globeZoom = 1;
  // The flat map: the texel at the view's centre and screen pixels a texel.
  flatCentre = { x: 0, y: 0 };
  flatScale = 1;
  lighting = true;
  onChange: () => void = () => {};

  private readonly lattice: Lattice;
  private readonly riverColour: [number, number, number];
  private riverMaterials: THREE.ShaderMaterial[] = []; // globe, flat map
  private readonly textures = new Map<string, THREE.Texture>();
  private readonly globeScene = new THREE.Scene();
  private readonly flatScene = new THREE.Scene();
  private readonly globe = new THREE.Group();
  private readonly globeCamera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.1, 10);
  private readonly flatCamera = new THREE.OrthographicCamera(-1, 1, 1, -1, -1, 1);
  private readonly globeMaterial: THREE.ShaderMaterial;
  private readonly flatMaterial: THREE.ShaderMaterial;
  private readonly overlays: { rivers: THREE.Object3D[]; graticule: THREE.Object3D[] } = { rivers: [], graticule: [] };
  private readonly shown = { rivers: true, graticule: true };
  private dirty = true;
  private frameRequested = false;
  private framesDrawn = 0;
  private readonly firstFrame: Promise<number>;
  private resolveFirstFrame: (time: number) => void = () => {};

  // The first frame needs the ground-cover map alone; the other pictures
  // and the rivers come with addPicture and setRivers.
  constructor(readonly canvas: HTMLCanvasElement, description: PlanetDescription, groundMap: ImageBitmap) {
    this.lattice = description.maps.lattice;
    this.riverColour = description.rivers.colour;
    this.firstFrame = new Promise((resolve) => (this.resolveFirstFrame = resolve));
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: false });
    this.renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
    this.renderer.setClearColor(0x0b0e14);
    this.renderer.setPixelRatio(window.devicePixelRatio);

    this.addPicture('ground', groundMap);
    const ground = this.textures.get('ground') ?? null;
    const { lon0, dLon, lat0, dLat, width, height } = this.lattice;
    this.globeMaterial = new THREE.ShaderMaterial({
      vertexShader: GlobeVertex,
      fragmentShader: GlobeFragment,
      uniforms: {
        map: { value: ground },
        lattice: { value: new THREE.Vector4(lon0, dLon, lat0, dLat) },
        size: { value: new THREE.Vector2(width, height) },
        lighting: { value: 1 },
        light: { value: new THREE.Vector3(-0.45, 0.5, 0.75).normalize() },
      },
    });
    this.globe.add(new THREE.Mesh(new THREE.SphereGeometry(1, 128, 64), this.globeMaterial));
    this.globeScene.add(this.globe);
    this.globeCamera.position.set(0, 0, 5);

    this.flatMaterial = new THREE.ShaderMaterial({
      vertexShader: FlatVertex,
      fragmentShader: FlatFragment,
      uniforms: { map: { value: ground } },
    });
    const plane = new THREE.Mesh(new THREE.PlaneGeometry(width, height), this.flatMaterial);
    plane.position.set(width / 2, height / 2, -0.5);
    this.flatScene.add(plane);

    const graticuleGlobe = graticuleLines(globePlace(1.001));
    const graticuleFlat = graticuleLines(flatPlace(this.lattice));
    this.globe.add(graticuleGlobe);
    this.flatScene.add(graticuleFlat);
    this.overlays.graticule.push(graticuleGlobe, graticuleFlat);

    this.fitFlat();
    new ResizeObserver(() => this.invalidate()).observe(canvas);
  }

  // Milliseconds from the page's start to its first frame drawn.
  whenFirstFrame(): Promise<number> {
    return this.firstFrame;
  }

  addPicture(id: string, bitmap: ImageBitmap): void {
    const texture = new THREE.Texture(bitmap);
    texture.flipY = false;
    texture.colorSpace = THREE.NoColorSpace;
    texture.wrapS = THREE.RepeatWrapping;
    texture.wrapT = THREE.ClampToEdgeWrapping;
    texture.magFilter = THREE.NearestFilter;
    texture.minFilter = THREE.LinearMipmapLinearFilter;
    texture.generateMipmaps = true;
    texture.needsUpdate = true;
    this.textures.set(id, texture);
  }

  setRivers(rivers: Rivers): void {
    const { width, height, lon0, dLon, lat0, dLat } = this.lattice;
    const mask = new THREE.DataTexture(rivers.mask, width, height, THREE.RedFormat, THREE.UnsignedByteType);
    mask.flipY = false;
    mask.unpackAlignment = 1;
    mask.magFilter = THREE.NearestFilter;
    mask.minFilter = THREE.NearestFilter;
    mask.generateMipmaps = false;
    mask.needsUpdate = true;
    const [red, green, blue] = this.riverColour;
    const material = (flatMap: number): THREE.ShaderMaterial => new THREE.ShaderMaterial({
      vertexShader: RiverVertex,
      fragmentShader: RiverFragment,
      transparent: true,
      uniforms: {
        mask: { value: mask },
        lattice: { value: new THREE.Vector4(lon0, dLon, lat0, dLat) },
        size: { value: new THREE.Vector2(width, height) },
        colour: { value: new THREE.Vector3(red / 255, green / 255, blue / 255) },
        flatMap: { value: flatMap },
        screen: { value: new THREE.Vector4() },
        scale: { value: 1 },
        flatOrigin: { value: new THREE.Vector2() },
        unturn: { value: new THREE.Matrix3() },
      },
    });
    this.riverMaterials = [material(0), material(1)];
    const onGlobe = new THREE.LineSegments(
      riverGeometry(rivers.segments, rivers.opacities, globePlace(1.0015)), this.riverMaterials[0]);
    const onFlat = new THREE.LineSegments(
      riverGeometry(rivers.segments, rivers.opacities, flatPlace(this.lattice)), this.riverMaterials[1]);
    this.globe.add(onGlobe);
    this.flatScene.add(onFlat);
    this.overlays.rivers.push(onGlobe, onFlat);
    this.setOverlay('rivers', this.shown.rivers);
  }

  setLayer(id: string): void {
    const texture = this.textures.get(id);
    if (!texture) return;
    this.globeMaterial.uniforms.map.value = texture;
    this.flatMaterial.uniforms.map.value = texture;
    this.invalidate();
  }

  setOverlay(name: 'rivers' | 'graticule', visible: boolean): void {
    this.shown[name] = visible;
    for (const object of this.overlays[name]) object.visible = visible;
    this.invalidate();
  }

  setLighting(on: boolean): void {
    this.lighting = on;
    this.globeMaterial.uniforms.lighting.value = on ? 1 : 0;
    this.invalidate();
  }

  setMode(mode: Mode): void {
    this.mode = mode;
    this.invalidate();
  }

  setCentre(lon: number, lat: number): void {
    this.centreLon = wrapLongitude(lon);
    this.centreLat = Math.min(Math.max(lat, -90), 90);
    this.globe.rotation.set(this.centreLat * Degree, -this.centreLon * Degree, 0, 'XYZ');
    this.invalidate();
  }

  // Back to the start: the globe whole at 0 N, 0 E and the whole flat map.
  home(): void {
    this.globeZoom = 1;
    this.setCentre(0, 0);
    this.fitFlat();
  }

  // Shows the whole map, centred.
  fitFlat(): void {
    const { width, height } = this.viewSize();
    this.flatScale = Math.min(width / this.lattice.width, height / this.lattice.height);
    this.flatCentre = { x: this.lattice.width / 2, y: this.lattice.height / 2 };
    this.invalidate();
  }

  // One screen pixel a map pixel, the map's pixels on the screen's.
  flatActualSize(): void {
    this.flatScale = 1;
    this.invalidate();
  }

  // Screen pixels (CSS) a radian at the globe's centre, or a texel on the flat map.
  pixelsPerUnit(): number {
    return this.pixelsPerUnitOf(this.mode);
  }

  private pixelsPerUnitOf(mode: Mode): number {
    const { height } = this.viewSize();
    return mode === 'globe' ? (height / 2) * (this.globeZoom / GlobeMargin) : this.flatScale;
  }

  // Moves the view by a drag of (dx, dy) screen pixels.
  dragBy(dx: number, dy: number): void {
    if (this.mode === 'globe') {
      const radians = 1 / this.pixelsPerUnit();
      this.setCentre(this.centreLon - (dx * radians) / Degree, this.centreLat + (dy * radians) / Degree);
    } else {
      this.flatCentre = { x: this.flatCentre.x - dx / this.flatScale, y: this.flatCentre.y + dy / this.flatScale };
      this.invalidate();
    }
  }

  // Zooms by factor about the screen point (px, py).
  zoomBy(factor: number, px: number, py: number): void {
    if (this.mode === 'globe') {
      this.globeZoom = Math.min(Math.max(this.globeZoom * factor, 0.5), MaxGlobeZoom);
    } else {
      const before = this.flatTexel(px, py);
      this.flatScale = Math.min(Math.max(this.flatScale * factor, 0.05), 64);
      const after = this.flatTexel(px, py);
      this.flatCentre = { x: this.flatCentre.x + before.x - after.x, y: this.flatCentre.y + before.y - after.y };
    }
    this.invalidate();
  }

  // The planet's point under the screen point (CSS pixels), or null.
  pick(px: number, py: number): Pick | null {
    const { width, height } = this.viewSize();
    if (this.mode === 'globe') {
      const scale = this.pixelsPerUnit();
      const x = (px - width / 2) / scale;
      const y = (height / 2 - py) / scale;
      const r2 = x * x + y * y;
      if (r2 > 1) return null;
      const turned = new THREE.Vector3(x, y, Math.sqrt(1 - r2)).applyQuaternion(this.globe.quaternion.clone().invert());
      return lonLatOf(turned.x, turned.y, turned.z);
    }
    const texel = this.flatTexel(px, py);
    const { lon0, dLon, lat0, dLat, width: columns, height: rows } = this.lattice;
    if (texel.x < 0 || texel.x >= columns || texel.y < 0 || texel.y >= rows) return null;
    return { lon: lon0 + dLon * (texel.x - 0.5), lat: lat0 + dLat * (rows - texel.y - 0.5) };
  }

  // The flat map's texel (x right, y up from the south edge) at a screen point.
  flatTexel(px: number, py: number): { x: number; y: number } {
    const origin = this.flatOrigin();
    return { x: origin.left + px / this.flatScale, y: origin.top - py / this.flatScale };
  }

  // The texel coordinates of the view's top-left corner; whole numbers at
  // one pixel a texel, so that every screen pixel shows one map pixel.
  flatOrigin(): { left: number; top: number } {
    const { width, height } = this.viewSize();
    let left = this.flatCentre.x - width / 2 / this.flatScale;
    let top = this.flatCentre.y + height / 2 / this.flatScale;
    if (this.flatScale === 1) {
      left = Math.round(left);
      top = Math.round(top);
    }
    return { left, top };
  }

  invalidate(): void {
    this.dirty = true;
    this.onChange();
    if (!this.frameRequested) {
      this.frameRequested = true;
      requestAnimationFrame(() => {
        this.frameRequested = false;
        if (this.dirty) this.draw();
      });
    }
  }

  // Draws now; the time it took the GPU, in milliseconds, when finish is set.
  draw(finish = false): number {
    const started = performance.now();
    const { width, height } = this.viewSize();
    if (this.canvas.width !== Math.round(width * window.devicePixelRatio) ||
        this.canvas.height !== Math.round(height * window.devicePixelRatio)) {
      this.renderer.setSize(width, height, false);
    }
    this.placeRiverMasks(width, height);
    if (this.mode === 'globe') {
      const half = GlobeMargin / this.globeZoom;
      const aspect = width / Math.max(height, 1);
      Object.assign(this.globeCamera, { left: -half * aspect, right: half * aspect, top: half, bottom: -half });
      this.globeCamera.updateProjectionMatrix();
      this.renderer.render(this.globeScene, this.globeCamera);
    } else {
      const { left, top } = this.flatOrigin();
      Object.assign(this.flatCamera, {
        left, right: left + width / this.flatScale, top, bottom: top - height / this.flatScale,
      });
      this.flatCamera.updateProjectionMatrix();
      this.renderer.render(this.flatScene, this.flatCamera);
    }
    if (finish) {
      const gl = this.renderer.getContext();
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
    }
    this.dirty = false;
    if (this.framesDrawn++ === 0) this.resolveFirstFrame(performance.now());
    return performance.now() - started;
  }

  // Where the view is, for the river fragments to find their map pixel.
  private placeRiverMasks(width: number, height: number): void {
    const buffer = this.renderer.getDrawingBufferSize(new THREE.Vector2());
    const unturn = new THREE.Matrix3().setFromMatrix4(
      new THREE.Matrix4().makeRotationFromQuaternion(this.globe.quaternion.clone().invert()));
    const { left, top } = this.flatOrigin();
    this.riverMaterials.forEach((material, flat) => {
      const uniforms = material.uniforms;
      (uniforms.screen.value as THREE.Vector4).set(width, height, buffer.y / Math.max(height, 1), buffer.y);
      uniforms.scale.value = flat ? this.flatScale : this.pixelsPerUnitOf('globe');
      (uniforms.flatOrigin.value as THREE.Vector2).set(left, top);
      (uniforms.unturn.value as THREE.Matrix3).copy(unturn);
    });
  }

  private viewSize(): { width: number; height: number } {
    return { width: this.canvas.clientWidth, height: this.canvas.clientHeight };
  }
}

// Pointer, wheel and key input: drag to turn (the globe keeps turning after
// a flick and slows down), wheel or pinch to zoom, double-click to centre.
import type { Viewer } from './viewer';

// Inertia: the turn's speed falls by e every InertiaMs.
const InertiaMs = 350;
const StopSpeed = 0.005; // pixels a millisecond

export function attachControls(viewer: Viewer, onPointer: (x: number, y: number) => void): void {
  const canvas = viewer.canvas;
  const pointers = new Map<number, { x: number; y: number }>();
  let velocity = { x: 0, y: 0, time: 0 };
  let spinning = 0;

  const stopSpin = (): void => {
    if (spinning) cancelAnimationFrame(spinning);
    spinning = 0;
  };
  const spin = (): void => {
    let last = performance.now();
    const step = (now: number): void => {
      const elapsed = Math.max(now - last, 0);
      last = now;
      const decay = Math.exp(-elapsed / InertiaMs);
      velocity.x *= decay;
      velocity.y *= decay;
      if (Math.hypot(velocity.x, velocity.y) < StopSpeed) {
        spinning = 0;
        return;
      }
      viewer.dragBy(velocity.x * elapsed, velocity.y * elapsed);
      spinning = requestAnimationFrame(step);
    };
    spinning = requestAnimationFrame(step);
  };

  canvas.addEventListener('pointerdown', (event) => {
    stopSpin();
    canvas.setPointerCapture(event.pointerId);
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    velocity = { x: 0, y: 0, time: event.timeStamp };
    canvas.classList.add('dragging');
  });
  canvas.addEventListener('pointermove', (event) => {
    onPointer(event.clientX, event.clientY);
    const previous = pointers.get(event.pointerId);
    if (!previous) return;
    const now = { x: event.clientX, y: event.clientY };
    if (pointers.size === 2) {
      const other = [...pointers.entries()].find(([id]) => id !== event.pointerId)![1];
      const before = Math.hypot(previous.x - other.x, previous.y - other.y);
      const after = Math.hypot(now.x - other.x, now.y - other.y);
      if (before > 0 && after > 0) viewer.zoomBy(after / before, (now.x + other.x) / 2, (now.y + other.y) / 2);
    } else if (pointers.size === 1) {
      const dx = now.x - previous.x;
      const dy = now.y - previous.y;
      viewer.dragBy(dx, dy);
      const elapsed = Math.max(event.timeStamp - velocity.time, 1);
      // Smoothed over the last moves, so one jittery event does not fling it.
      velocity = { x: 0.5 * velocity.x + (0.5 * dx) / elapsed, y: 0.5 * velocity.y + (0.5 * dy) / elapsed,
        time: event.timeStamp };
    }
    pointers.set(event.pointerId, now);
  });
  const release = (event: PointerEvent): void => {
    if (!pointers.delete(event.pointerId)) return;
    canvas.classList.remove('dragging');
    // A pause before letting go means no flick.
    if (pointers.size === 0 && event.timeStamp - velocity.time < 60) spin();
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    viewer.zoomBy(Math.exp(-event.deltaY * 0.0015), event.clientX, event.clientY);
  }, { passive: false });
  canvas.addEventListener('dblclick', (event) => {
    stopSpin();
    if (viewer.mode === 'globe') {
      const point = viewer.pick(event.clientX, event.clientY);
      if (point) viewer.setCentre(point.lon, point.lat);
    } else {
      const rect = canvas.getBoundingClientRect();
      viewer.dragBy(rect.width / 2 - event.clientX, rect.height / 2 - event.clientY);
    }
  });
}

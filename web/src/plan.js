// A top-down plan of the world behind the HUD: the fixed shapes as outlines, what moves as marks,
// centred on the player, north up.

const PIXELS_PER_METRE = 3;
const shapes = [];
const marks = new Map(); // id -> [kind, x, z, yaw, width, depth]
let playerId = null;

export function setShapes(list) {
  shapes.length = 0;
  shapes.push(...list);
}

export function moveMarks(list, gone) {
  for (const entry of list) {
    if (entry.length === 4) {
      // A move of a mark the page knows.
      const [id, x, z, yaw] = entry;
      const m = marks.get(id);
      if (m) [m[1], m[2], m[3]] = [x, z, yaw];
      continue;
    }
    const [id, kind, x, z, yaw, w, d] = entry;
    marks.set(id, [kind, x, z, yaw, w, d]);
    if (kind === 'player') playerId = id;
    else if (playerId === id) playerId = null;
  }
  for (const id of gone || []) {
    marks.delete(id);
    if (playerId === id) playerId = null;
  }
}

export function clear() {
  shapes.length = 0;
  marks.clear();
  playerId = null;
}

export function draw(canvas) {
  const g = canvas.getContext('2d');
  const { width, height } = canvas;
  g.fillStyle = '#2b3a2b';
  g.fillRect(0, 0, width, height);
  const centre = playerId !== null && marks.get(playerId);
  const cx = centre ? centre[1] : 0;
  const cz = centre ? centre[2] : 0;
  // World x to the right, z up the screen.
  const sx = (x) => width / 2 + (x - cx) * PIXELS_PER_METRE;
  const sy = (z) => height / 2 - (z - cz) * PIXELS_PER_METRE;
  g.lineWidth = 2;
  for (const [x0, z0, x1, z1, trigger] of shapes) {
    g.setLineDash(trigger ? [8, 6] : []);
    g.strokeStyle = trigger ? '#8fd3ff88' : '#d8e0c8';
    g.strokeRect(sx(x0), sy(z1), (x1 - x0) * PIXELS_PER_METRE, (z1 - z0) * PIXELS_PER_METRE);
  }
  g.setLineDash([]);
  for (const [, [kind, x, z, yaw, w, d]] of marks) {
    g.save();
    g.translate(sx(x), sy(z));
    g.rotate(yaw);
    g.fillStyle = kind === 'player' ? '#ffd400' : kind === 'vehicle' ? '#ff7a30' : '#9aa4b0';
    const pw = Math.max(w, 0.6) * PIXELS_PER_METRE;
    const pd = Math.max(d, 0.6) * PIXELS_PER_METRE;
    g.fillRect(-pw / 2, -pd / 2, pw, pd);
    if (kind !== 'body') {
      // Which way it faces.
      g.fillStyle = '#000';
      g.beginPath();
      g.moveTo(0, -pd / 2 - 8);
      g.lineTo(-7, -pd / 2 + 4);
      g.lineTo(7, -pd / 2 + 4);
      g.fill();
    }
    g.restore();
  }
}

// The player's mark: [kind, x, z, yaw, width, depth], or nothing before gameplay.
export function player() {
  return playerId === null ? null : marks.get(playerId);
}

export function playerMarkId() {
  return playerId;
}

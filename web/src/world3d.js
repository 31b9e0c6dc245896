// The world in 3D from the game's own camera, drawn with three.js under the HUD: every shaped
// object as simple shapes coloured by what it is, lit by the sun with shadows, moved each frame.
// The game counts x right, y up and z forward (left-handed); three.js has z toward the viewer, so
// every position and rotation is mirrored in z on the way in.
import * as THREE from 'three';
import { colourOf, PLAYER, SKY, VISIBLE_TRIGGERS, WRECKED } from './colours.js';

let renderer = null;
let scene = null;
let camera = null;
let sun = null;
const objects = new Map(); // id -> { group, info }
let playerId = null;
export const drawStats = { frames: 0, camera: '' };

function toThreePosition(p, x, y, z) {
  p.set(x, y, -z);
}
function toThreeQuaternion(q, x, y, z, w) {
  q.set(-x, -y, z, w);
}

export function start(canvas) {
  renderer = new THREE.WebGLRenderer({ canvas, antialias: false, powerPreference: 'high-performance' });
  renderer.setPixelRatio(1);
  renderer.shadowMap.enabled = true;
  renderer.shadowMap.type = THREE.PCFShadowMap;
  scene = new THREE.Scene();
  scene.background = new THREE.Color(SKY.default);
  scene.fog = new THREE.Fog(SKY.default, 250, 900);
  camera = new THREE.PerspectiveCamera(60, 16 / 9, 0.3, 1000);
  scene.add(new THREE.HemisphereLight(0xdfefff, 0x4a5a3a, 1.4));
  sun = new THREE.DirectionalLight(0xffffff, 2.2);
  sun.castShadow = true;
  sun.shadow.mapSize.set(1024, 1024);
  const s = sun.shadow.camera;
  s.left = -60; s.right = 60; s.top = 60; s.bottom = -60; s.near = 1; s.far = 400;
  scene.add(sun, sun.target);
  resize();
}

export function resize() {
  if (!renderer) return;
  const c = renderer.domElement;
  renderer.setSize(c.clientWidth || 1920, c.clientHeight || 1080, false);
}

const materials = new Map();
function material(colour, trigger) {
  const key = `${colour}-${trigger}`;
  if (!materials.has(key)) {
    materials.set(key, trigger
      ? new THREE.MeshLambertMaterial({ color: colour, transparent: true, opacity: 0.35, depthWrite: false })
      : new THREE.MeshLambertMaterial({ color: colour }));
  }
  return materials.get(key);
}

function geometry(shape) {
  switch (shape[0]) {
    case 'box': {
      const [, c, size] = shape;
      const g = new THREE.BoxGeometry(Math.max(size[0], 0.01), Math.max(size[1], 0.01), Math.max(size[2], 0.01));
      g.translate(c[0], c[1], -c[2]);
      return g;
    }
    case 'sphere': {
      const [, c, r] = shape;
      const g = new THREE.SphereGeometry(Math.max(r, 0.01), 12, 8);
      g.translate(c[0], c[1], -c[2]);
      return g;
    }
    case 'capsule': {
      const [, c, r, h] = shape;
      const g = new THREE.CapsuleGeometry(Math.max(r, 0.01), Math.max(h - 2 * r, 0.01), 4, 8);
      g.translate(c[0], c[1], -c[2]);
      return g;
    }
    case 'wheel': {
      // A cylinder across the car, its axle along x; it turns about that axle.
      const [, c, r, width] = shape;
      const g = new THREE.CylinderGeometry(Math.max(r, 0.01), Math.max(r, 0.01), Math.max(width, 0.01), 12);
      g.rotateZ(Math.PI / 2);
      g.translate(c[0], c[1], -c[2]);
      return g;
    }
    case 'mesh': {
      const [, v, indices] = shape;
      const positions = new Float32Array(v.length);
      for (let i = 0; i < v.length; i += 3) {
        positions[i] = v[i];
        positions[i + 1] = v[i + 1];
        positions[i + 2] = -v[i + 2];
      }
      const g = new THREE.BufferGeometry();
      g.setAttribute('position', new THREE.BufferAttribute(positions, 3));
      // Mirrored in z, the triangles turn the other way round.
      const flipped = new Uint32Array(indices.length);
      for (let i = 0; i + 2 < indices.length; i += 3) {
        flipped[i] = indices[i];
        flipped[i + 1] = indices[i + 2];
        flipped[i + 2] = indices[i + 1];
      }
      g.setIndex(new THREE.BufferAttribute(flipped, 1));
      g.computeVertexNormals();
      return g;
    }
    default:
      return null;
  }
}

function place(group, pose) {
  toThreePosition(group.position, pose[0], pose[1], pose[2]);
  toThreeQuaternion(group.quaternion, pose[3], pose[4], pose[5], pose[6]);
  if (pose.length >= 10) group.scale.set(pose[7], pose[8], pose[9]);
}

function colour(info) {
  if (info.wrecked) return WRECKED;
  return info.id === playerId && info.role !== 'static' ? PLAYER : colourOf(info);
}

function remove(id) {
  const o = objects.get(id);
  if (!o) return;
  o.group.removeFromParent();
  for (const m of o.group.children) if (m.isMesh) m.geometry.dispose();
  objects.delete(id);
}

export function setWorld(message) {
  if (!scene) return;
  for (const id of [...objects.keys()]) remove(id);
  add(message.objects);
}

function add(list) {
  for (const info of list) {
    remove(info.id);
    const group = new THREE.Group();
    const mat = material(colour(info), info.trigger);
    // A trigger volume no player sees stays an empty group: what it carries still hangs on it.
    const drawn = !info.trigger || VISIBLE_TRIGGERS.test(info.name);
    for (const shape of drawn ? info.shapes : []) {
      const g = geometry(shape);
      if (!g) continue;
      const mesh = new THREE.Mesh(g, mat);
      mesh.castShadow = !info.trigger && shape[0] !== 'mesh';
      mesh.receiveShadow = !info.trigger;
      group.add(mesh);
    }
    place(group, info.pose);
    group.visible = info.shown;
    group.matrixAutoUpdate = info.role !== 'static';
    group.updateMatrix();
    // Carried by its anchor (a wheel by its car), in the anchor's own space.
    const anchor = info.parent && objects.get(info.parent);
    (anchor ? anchor.group : scene).add(group);
    objects.set(info.id, { group, info });
  }
  recolourPlayer();
}

// The player's vehicle or character (the plan's player mark) stands out in its own colour.
export function setPlayer(id) {
  if (id === playerId) return;
  playerId = id;
  recolourPlayer();
}

function recolourPlayer() {
  for (const { group, info } of objects.values()) {
    const mat = material(colour(info), info.trigger);
    for (const m of group.children) if (m.isMesh) m.material = mat;
  }
}

export function applyFrame(m) {
  if (!scene) return;
  if (m.removed) for (const id of m.removed) remove(id);
  if (m.added) add(m.added);
  if (m.poses) {
    for (const pose of m.poses) {
      const o = objects.get(pose[0]);
      if (!o) continue;
      place(o.group, pose.slice(1));
      if (!o.group.matrixAutoUpdate) o.group.updateMatrix();
    }
  }
  if (m.shown) {
    for (const [id, on] of m.shown) {
      const o = objects.get(id);
      if (o) o.group.visible = !!on;
    }
  }
  if (m.spins) {
    for (const [id, angle] of m.spins) {
      const o = objects.get(id);
      // Mirrored in z, a turn about x goes the other way.
      if (o) for (const mesh of o.group.children) if (mesh.isMesh) mesh.rotation.x = -angle;
    }
  }
  if (m.wrecked) {
    for (const [id, on] of m.wrecked) {
      const o = objects.get(id);
      if (!o) continue;
      o.info.wrecked = !!on;
      const mat = material(colour(o.info), o.info.trigger);
      for (const mesh of o.group.children) if (mesh.isMesh) mesh.material = mat;
    }
  }
  if (m.cam) {
    const [x, y, z, qx, qy, qz, qw, fov, near, far, name] = m.cam;
    drawStats.camera = name;
    toThreePosition(camera.position, x, y, z);
    toThreeQuaternion(camera.quaternion, qx, qy, qz, qw);
    camera.fov = fov;
    camera.near = near;
    camera.far = far;
    camera.updateProjectionMatrix();
    // The sun's shadows cover what is around the camera.
    sun.position.set(camera.position.x + 40, camera.position.y + 80, camera.position.z + 30);
    sun.target.position.copy(camera.position);
  }
  if ('sky' in m) {
    const c = new THREE.Color(SKY[m.sky] ?? SKY.default);
    scene.background = c;
    scene.fog.color = c;
  }
}

export function draw() {
  if (!renderer) return;
  // Drawn at the size it shows on the screen, not the phone screen's 1920 by 1080.
  const c = renderer.domElement;
  const r = c.getBoundingClientRect();
  const w = Math.max(1, Math.round(r.width * devicePixelRatio)), h = Math.max(1, Math.round(r.height * devicePixelRatio));
  if (c.width !== w || c.height !== h) renderer.setSize(w, h, false);
  camera.aspect = w / h;
  camera.updateProjectionMatrix();
  renderer.render(scene, camera);
  drawStats.frames += 1;
}

// What the view shows now, for the tests: the picture drawn afresh and read back, in a grid of
// samples: how many distinct colours, and where the player's colour lies.
export function look() {
  draw();
  const gl = renderer.getContext();
  const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
  const pixels = new Uint8Array(w * h * 4);
  gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  const colours = new Set();
  let player = 0, playerCentre = 0, sum = 0;
  const step = 4;
  for (let y = 0; y < h; y += step) {
    for (let x = 0; x < w; x += step) {
      const i = (y * w + x) * 4;
      const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
      colours.add((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
      sum = (sum * 31 + r + g * 7 + b * 13) >>> 0;
      // The player's red, lit or in shade.
      if (r > 90 && r > 2.2 * g && r > 2.2 * b) {
        player += 1;
        if (Math.abs(x - w / 2) < w * 0.2 && Math.abs(y - h / 2) < h * 0.3) playerCentre += 1;
      }
    }
  }
  return { colours: colours.size, player, playerCentre, hash: sum };
}

// Where the player stands in the view: normalised device coordinates, -1 to 1 across and up.
export function playerOnScreen() {
  const o = objects.get(playerId);
  if (!o) return null;
  const p = o.group.getWorldPosition(new THREE.Vector3()).project(camera);
  return [p.x, p.y, p.z];
}

// Where the player is drawn in the world, in the game's coordinates (metres, y up).
export function playerAt() {
  const o = objects.get(playerId);
  if (!o) return null;
  const p = o.group.getWorldPosition(new THREE.Vector3());
  return [p.x, p.y, -p.z];
}

// A player's input: fingers on buttons and on the steering wheel or a stick, the keyboard, and a
// phone's tilt. Everything goes to the game as the touch it stands for; the game decides what a
// player could touch.
import { toGame } from './screen.js';

const KEYS = {
  ArrowUp: 'up', KeyW: 'up',
  ArrowDown: 'down', KeyS: 'down',
  ArrowLeft: 'left', KeyA: 'left',
  ArrowRight: 'right', KeyD: 'right',
  Space: 'handbrake',
  ShiftLeft: 'nitro', ShiftRight: 'nitro',
  KeyE: 'door',
  Escape: 'pause',
};

export function listen(hud, send) {
  const held = new Set();

  hud.addEventListener('pointerdown', (e) => {
    const target = e.target.closest('button.ui, .drag');
    if (!target || target.disabled) return;
    e.preventDefault();
    const id = Number(target.dataset.id);
    target.setPointerCapture(e.pointerId);
    if (target.matches('button.ui')) {
      send({ type: 'down', id });
      const up = (u) => {
        if (u.pointerId !== e.pointerId) return;
        target.removeEventListener('pointerup', up);
        target.removeEventListener('pointercancel', up);
        send({ type: 'up', id });
        // A tap: let go over the button it began on.
        const rect = target.getBoundingClientRect();
        const inside = u.clientX >= rect.left && u.clientX <= rect.right && u.clientY >= rect.top && u.clientY <= rect.bottom;
        if (u.type === 'pointerup' && inside) send({ type: 'click', id });
      };
      target.addEventListener('pointerup', up);
      target.addEventListener('pointercancel', up);
      return;
    }
    // The wheel or a stick: dragged from where the finger went down, once per animation frame.
    const start = { x: e.clientX, y: e.clientY };
    let pending = null;
    send({ type: 'drag', phase: 'start', id, x: 0, y: 0 });
    const move = (m) => {
      if (m.pointerId !== e.pointerId) return;
      const at = toGame(m.clientX - start.x, m.clientY - start.y);
      if (!pending) requestAnimationFrame(() => {
        send({ type: 'drag', phase: 'move', id, x: pending.x, y: pending.y });
        pending = null;
      });
      pending = at;
    };
    const end = (u) => {
      if (u.pointerId !== e.pointerId) return;
      target.removeEventListener('pointermove', move);
      target.removeEventListener('pointerup', end);
      target.removeEventListener('pointercancel', end);
      const at = toGame(u.clientX - start.x, u.clientY - start.y);
      send({ type: 'drag', phase: 'end', id, x: at.x, y: at.y });
    };
    target.addEventListener('pointermove', move);
    target.addEventListener('pointerup', end);
    target.addEventListener('pointercancel', end);
  });

  window.addEventListener('keydown', (e) => {
    const key = KEYS[e.code];
    if (!key) return;
    e.preventDefault();
    if (e.repeat || held.has(key)) return;
    held.add(key);
    send({ type: 'key', key, down: true });
  });
  window.addEventListener('keyup', (e) => {
    const key = KEYS[e.code];
    if (!key || !held.has(key)) return;
    e.preventDefault();
    held.delete(key);
    send({ type: 'key', key, down: false });
  });
  // Keys held when the window loses the focus never see their keyup.
  window.addEventListener('blur', () => {
    for (const key of held) send({ type: 'key', key, down: false });
    held.clear();
  });

  // A phone tilted left or right (gamma, degrees): 45 degrees is a full turn.
  let lastTilt = 0;
  let lastSent = 0;
  window.addEventListener('deviceorientation', (e) => {
    if (e.gamma === null || e.gamma === undefined) return;
    const value = Math.max(-1, Math.min(1, e.gamma / 45));
    const now = performance.now();
    if (Math.abs(value - lastTilt) < 0.01 || now - lastSent < 33) return;
    lastTilt = value;
    lastSent = now;
    send({ type: 'tilt', value: Math.round(value * 1000) / 1000 });
  });
}

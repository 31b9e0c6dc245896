// The phone's screen, 1920 by 1080 game pixels (origin bottom-left in the game), scaled to the window.

export const screen = { width: 1920, height: 1080, scale: 1 };

const element = () => document.getElementById('screen');

export function fit() {
  const e = element();
  screen.scale = Math.min(window.innerWidth / screen.width, window.innerHeight / screen.height);
  e.style.width = `${screen.width}px`;
  e.style.height = `${screen.height}px`;
  e.style.transform = `scale(${screen.scale})`;
}

export function setSize(width, height) {
  screen.width = width;
  screen.height = height;
  fit();
}

// Game pixels from a pointer's movement in the window (y up, as the game counts).
export function toGame(dxWindow, dyWindow) {
  return { x: dxWindow / screen.scale, y: -dyWindow / screen.scale };
}

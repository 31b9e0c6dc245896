// The game's UI as HTML: one element per object under a canvas, shown by the game's own rules
// (the server sends whether a player could see each one), with labels, fills and positions.

const nodes = new Map(); // id -> { el, kind, name, path, fill, text }

export function elementOf(id) {
  return nodes.get(id);
}

function build(kind, name, parent) {
  let el;
  switch (kind) {
    case 'canvas':
      el = document.createElement('div');
      el.className = 'canvas';
      break;
    case 'panel':
      el = document.createElement('div');
      // A panel straight on a canvas is a screen of its own: it covers the canvas.
      el.className = parent && parent.kind === 'canvas' ? 'layer' : 'panel';
      break;
    case 'button':
      el = document.createElement('button');
      el.className = 'ui';
      el.type = 'button';
      break;
    case 'drag':
      el = document.createElement('div');
      el.className = 'drag';
      el.textContent = name;
      break;
    case 'text':
      el = document.createElement('span');
      el.className = 'text';
      break;
    case 'image': {
      el = document.createElement('div');
      el.className = 'image';
      const fill = document.createElement('div');
      fill.className = 'fill';
      el.append(fill);
      break;
    }
    default:
      el = document.createElement('div');
      el.className = 'group';
  }
  el.dataset.name = name;
  el.hidden = true;
  return el;
}

export function layout(message, root) {
  nodes.clear();
  root.replaceChildren();
  const [width, height] = message.screen;
  for (const [id, parentId, name, kind, w, h, placed, canvasPath] of message.nodes) {
    const parent = nodes.get(parentId);
    const el = build(kind, name, parent);
    const path = parent ? `${parent.path}/${name}` : canvasPath;
    el.dataset.path = path;
    el.dataset.id = id;
    if (w > 0 && h > 0 && kind !== 'text') {
      el.style.width = `${w}px`;
      el.style.height = `${h}px`;
      el.style.minWidth = '0';
      el.style.minHeight = '0';
    }
    if (placed) {
      const [x, y, pw, ph] = placed;
      el.classList.add('placed');
      el.style.left = `${x}px`;
      el.style.bottom = `${y}px`;
      el.style.width = `${Math.max(pw, 1)}px`;
      el.style.height = `${Math.max(ph, 1)}px`;
    }
    (parent ? parent.el : root).append(el);
    nodes.set(id, { el, kind, name, path, parent });
  }
  // A button the game gave no label shows its name, as its picture would say on the phone.
  for (const n of nodes.values()) {
    if (n.kind !== 'button' || n.el.querySelector('.text')) continue;
    const caption = document.createElement('span');
    caption.className = 'caption';
    caption.textContent = n.name;
    n.el.prepend(caption);
  }
  // A panel on a canvas that asks something of the player is a screen of its own: it covers the
  // canvas and what is under it. Any other panel (a dashboard, a row of controls) keeps its place
  // in the canvas's flow.
  for (const n of nodes.values()) {
    if (n.kind !== 'panel' || !n.el.classList.contains('layer')) continue;
    if (isDialog(n)) n.el.classList.add('dialog');
    else n.el.className = 'panel';
  }
  return { width, height };
}

// A screen of its own that asks something of the player: it hides what is under it.
function isDialog(n) {
  if (!n.el.querySelector('button')) return false;
  for (const child of n.el.children) if (child.classList.contains('text')) return true;
  return !!n.el.querySelector(':scope > button[data-name="Close"], :scope > button[data-name="No"]');
}

export function apply(changes) {
  for (const [key, c] of Object.entries(changes)) {
    const n = nodes.get(Number(key));
    if (!n) continue;
    if ('v' in c) n.el.hidden = !c.v;
    if ('t' in c && n.kind === 'text') n.el.textContent = c.t;
    if ('f' in c && n.kind === 'image') n.el.firstChild.style.width = `${Math.round(c.f * 100)}%`;
    if ('i' in c && n.kind === 'button') n.el.disabled = !c.i;
    if ('p' in c) n.el.classList.toggle('pressed', !!c.p);
    if ('o' in c) {
      const [x, y] = c.o;
      n.el.style.translate = x || y ? `${x}px ${-y}px` : '';
    }
  }
}

// Full-screen ads as an overlay naming the format and network, with the time left; the person may
// close one early (a rewarded one then pays nothing). Banners as placeholders at their places.

let open = [];

export function setAds(list, root, closeAd) {
  const now = performance.now();
  open = list.map(([id, format, network, watch, elapsed]) => ({ id, format, network, endsAt: now + (watch - elapsed) * 1000 }));
  root.replaceChildren();
  for (const ad of open) {
    const el = document.createElement('div');
    el.className = 'ad';
    el.dataset.format = ad.format;
    const title = document.createElement('div');
    title.textContent = `${ad.format} ad · ${ad.network} network`;
    const countdown = document.createElement('div');
    countdown.className = 'countdown';
    const close = document.createElement('button');
    close.type = 'button';
    close.textContent = ad.format.startsWith('rewarded') ? 'Close early (no reward)' : 'Close ad';
    close.addEventListener('click', () => closeAd(ad.id));
    el.append(title, countdown, close);
    ad.countdown = countdown;
    root.append(el);
  }
  tick();
}

export function tick() {
  const now = performance.now();
  for (const ad of open) ad.countdown.textContent = `${Math.max(0, Math.ceil((ad.endsAt - now) / 1000))}`;
}

export function setBanners(list, root) {
  root.replaceChildren();
  for (const [unit, position, size] of list) {
    const el = document.createElement('div');
    el.className = `banner ${position} ${size}`;
    el.textContent = `banner ad · ${unit}`;
    root.append(el);
  }
}

// The page of `citydrive serve`: the game's screens and HUD over the world in 3D from the game's
// camera, with a plan of the world in the corner, played with pointer, touch, keyboard and tilt.
import './style.css';
import { connect, stats } from './connection.js';
import { fit, setSize } from './screen.js';
import * as hud from './hud.js';
import * as plan from './plan.js';
import * as world3d from './world3d.js';
import * as ads from './ads.js';
import { listen } from './input.js';

const hudRoot = document.getElementById('hud');
const planCanvas = document.getElementById('plan');
world3d.start(document.getElementById('world'));
const adsRoot = document.getElementById('ads');
const bannersRoot = document.getElementById('banners');
const notice = document.getElementById('notice');

const game = { scene: '', frame: 0, timeScale: 1 };
window.citydrive = {
  game, stats, player: plan.player, drawn: world3d.drawStats, look: world3d.look, playerOnScreen: world3d.playerOnScreen,
  playerAt: world3d.playerAt,
};

function show(text) {
  notice.textContent = text;
  notice.hidden = false;
}

const link = connect(
  (m) => {
    switch (m.type) {
      case 'layout':
        game.scene = m.scene;
        document.body.dataset.scene = m.scene;
        {
          const { width, height } = hud.layout(m, hudRoot);
          setSize(width, height);
        }
        break;
      case 'plan':
        plan.setShapes(m.shapes);
        break;
      case 'world':
        world3d.setWorld(m);
        break;
      case 'frame':
        game.frame = m.n;
        if (m.in) link.applied(m.in);
        if ('ts' in m) {
          game.timeScale = m.ts;
          document.body.dataset.timescale = m.ts;
        }
        if (m.ui) hud.apply(m.ui);
        if (m.marks || m.gone) {
          plan.moveMarks(m.marks || [], m.gone);
          world3d.setPlayer(plan.playerMarkId());
        }
        world3d.applyFrame(m);
        if (m.ads) ads.setAds(m.ads, adsRoot, (id) => link.send({ type: 'close-ad', id }));
        if (m.banners) ads.setBanners(m.banners, bannersRoot);
        break;
      default:
        break;
    }
  },
  (reason) => show(reason || 'The game is not running any more: start citydrive serve and reload this page.'),
);

listen(hudRoot, (m) => link.send(m));
window.addEventListener('resize', fit);
fit();

function animate() {
  world3d.draw();
  plan.draw(planCanvas);
  ads.tick();
  requestAnimationFrame(animate);
}
requestAnimationFrame(animate);

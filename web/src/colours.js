// What each thing in the world is drawn in: one table, matched in order, first match wins. A rule
// names what it matches by the object's tag, layer, name (a pattern), role or material.

export const SKY = {
  sky_city_day: 0x8fc7ef,
  sky_mega_ramp: 0xf2b27a,
  default: 0x9ecbe8,
};

export const PLAYER = 0xe8202a; // what the player drives or walks as
export const WRECKED = 0x2b2622; // a wrecked vehicle, burnt out

// Trigger volumes a player can see on the phone (a boost pad, the teleporter, a course's rings,
// coins and gold); the others (detectors, districts, zones of a mode) are invisible there too.
export const VISIBLE_TRIGGERS = /boost|teleport|checkpoint|ring|gate|finish|coin|gold|speedtrap|ramp/i;

export const RULES = [
  { name: /^Wheel_/, colour: 0x1c1c1c },
  { tag: 'Player', colour: 0xffd23f },
  { name: /^Dog$/i, colour: 0x8a5a2b },
  { layer: 4, colour: 0x2f7fd0 }, // Water
  { name: /water|lake|river|sea/i, colour: 0x2f7fd0 },
  { name: /coin|gold/i, colour: 0xf5c518 },
  { name: /boost/i, colour: 0x39e07a },
  { name: /teleport/i, colour: 0xb04cff },
  { name: /pinata/i, colour: 0xff5fb0 },
  { name: /cact/i, colour: 0x3f9b3a },
  { name: /pedestrian|walker|npc/i, colour: 0xd9a477 },
  { name: /ramp|jump/i, colour: 0xff8c1a },
  { name: /checkpoint|course|ring|gate|trap/i, colour: 0x22c7c7 },
  { tag: /car|bike|heli|traffic|vehicle/i, colour: 0x4470c8 },
  { layer: 13, colour: 0x4470c8 }, // PlayerCar
  { layer: 9, colour: 0x4470c8 }, // Torq_Vehicle
  { layer: 8, colour: 0x4470c8 }, // PlayerBike
  { layer: 10, colour: 0xff5fb0 }, // Enemy: what a hunt knocks down
  { name: /road|street|asphalt/i, colour: 0x4a4d52 },
  { name: /ground|terrain|floor|plaza|city$/i, colour: 0x6d8f5a },
  { layer: 11, colour: 0x6d8f5a }, // Ground
  { name: /tree|bush|park|grass/i, colour: 0x3d7a35 },
  { name: /building|house|tower|block|wall|shop/i, colour: 0xc9c1b3 },
  { role: 'body', colour: 0x5b7fbf },
  { role: 'kinematic', colour: 0x9aa4b0 },
  { colour: 0xb8b2a6 }, // anything else that stands
];

function matches(value, want) {
  if (want === undefined) return true;
  if (want instanceof RegExp) return want.test(String(value));
  return value === want;
}

export function colourOf(o) {
  for (const r of RULES) {
    if (matches(o.tag, r.tag) && matches(o.layer, r.layer) && matches(o.name, r.name) && matches(o.role, r.role) &&
        matches(o.material, r.material)) return r.colour;
  }
  return 0xb8b2a6;
}

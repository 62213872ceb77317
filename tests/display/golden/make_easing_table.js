// Writes easing_table.txt: the easing curves as Penner's equations give them, computed by the
// jQuery easing plugin (Debian: libjs-jquery-easing) under nodejs. Each line is
//   code t b c d value
// with the engine's curve code. Run: nodejs make_easing_table.js [path/to/jquery.easing.js]
'use strict';
const fs = require('fs');
const path = require('path');

const source = process.argv[2] || '/usr/share/javascript/jquery-easing/jquery.easing.js';
global.jQuery = {easing: {}, extend: Object.assign};
eval(fs.readFileSync(source, 'utf8'));
const easing = global.jQuery.easing;

// In the engine's code order; code 0 is the plain line c * t / d + b.
const names = [
  null, 'easeInQuad', 'easeOutQuad', 'easeInOutQuad', 'easeInCubic', 'easeOutCubic', 'easeInOutCubic',
  'easeInQuart', 'easeOutQuart', 'easeInOutQuart', 'easeInQuint', 'easeOutQuint', 'easeInOutQuint',
  'easeInExpo', 'easeOutExpo', 'easeInOutExpo', 'easeInCirc', 'easeOutCirc', 'easeInOutCirc',
  'easeInSine', 'easeOutSine', 'easeInOutSine', 'easeInBack', 'easeOutBack', 'easeInOutBack',
  'easeInElastic', 'easeOutElastic', 'easeInOutElastic', 'easeInBounce', 'easeOutBounce', 'easeInOutBounce',
];
const kEaseOutElastic = 26;

// (b, c, d, step of t): rising and falling, small and large durations, change below 1 in size.
const sets = [[0, 100, 1000, 17], [50, -30, 600, 11], [-5, 1, 33, 1], [255, -255, 250, 5]];

const lines = [];
for (const [b, c, d, step] of sets) {
  const times = new Set([0, 1, Math.floor(d / 2), d - 1, d]);
  for (let t = 0; t <= d; t += step) times.add(t);
  const sorted = [...times].sort((x, y) => x - y);
  for (let code = 0; code < names.length; ++code) {
    for (const t of sorted) {
      // The engine keeps this curve without the end-point guard (a hair beyond b + c at t = d).
      if (code === kEaseOutElastic && t === d) continue;
      const value = code === 0 ? c * t / d + b : easing[names[code]](0, t, b, c, d);
      if (!Number.isFinite(value)) throw new Error(`${names[code]} ${t} ${b} ${c} ${d}: ${value}`);
      lines.push(`${code} ${t} ${b} ${c} ${d} ${value}`);
    }
  }
}
fs.writeFileSync(path.join(__dirname, 'easing_table.txt'), lines.join('\n') + '\n');
console.log(`${lines.length} values`);

// A small flock in Velmor's script language: classes, closures, generators and the math and
// string libraries. Run with: build/tools/sq/sq demo/flock.nut [birds] [steps]
class Bird {
  x = 0.0; y = 0.0; vx = 0.0; vy = 0.0;
  constructor(px, py, dx, dy) { x = px; y = py; vx = dx; vy = dy; }
  function step(flock, dt) {
    local cx = 0.0, cy = 0.0, n = 0;
    foreach (b in flock) {
      if (b == this) continue;
      local dx = b.x - x, dy = b.y - y;
      if (dx * dx + dy * dy < 400.0) { cx += b.x; cy += b.y; n++; }
    }
    if (n > 0) { vx += (cx / n - x) * 0.05; vy += (cy / n - y) * 0.05; }
    local speed = sqrt(vx * vx + vy * vy);
    if (speed > 4.0) { vx = vx / speed * 4.0; vy = vy / speed * 4.0; }
    x += vx * dt; y += vy * dt;
  }
}

function frames(flock, steps) {
  for (local i = 0; i < steps; i++) {
    foreach (b in flock) b.step(flock, 1.0);
    yield i;
  }
}

local count = vargv.len() > 0 ? vargv[0].tointeger() : 24;
local steps = vargv.len() > 1 ? vargv[1].tointeger() : 60;
srand(7);
local flock = [];
for (local i = 0; i < count; i++)
  flock.append(Bird(rand() % 100 * 1.0, rand() % 100 * 1.0, (rand() % 9 - 4) * 0.5, (rand() % 9 - 4) * 0.5));

foreach (i in frames(flock, steps)) {
  if (i % 20 != 0 && i != steps - 1) continue;
  local sx = 0.0, sy = 0.0;
  foreach (b in flock) { sx += b.x; sy += b.y; }
  print(format("step %3d: centre of the flock (%7.2f, %7.2f)\n", i, sx / count, sy / count));
}

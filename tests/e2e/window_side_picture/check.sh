# The fullscreen shot against the layout: on OpenGL the shot is the whole 1024 x 768 display (the
# offscreen driver's fullscreen), a 640 x 360 game scaled by 1.6 with bars of 96 rows above and
# below, each the side picture tiled from its own top-left corner (ImageMagick's tile: pattern).
# The software renderer shoots the game-size picture and scales only when presenting. After
# leaving fullscreen both show the game at its own size again.
set -euo pipefail
status=0
solid() {  # image crop colour: every pixel of the crop has that colour
  local got
  got=$(convert "$1" -alpha off -crop "$2" +repage -format '%k %[hex:u.p{0,0}]' info:)
  if [ "$got" != "1 $3" ]; then echo "$1 $2: '$got', expected '1 $3'"; status=1; fi
}
game_at() {  # image factor top: the background and the box, away from their scaled edges
  local f=$2 t=$3
  solid "$1" "$(awk -v f="$f" -v t="$t" 'BEGIN { printf "%dx%d+%d+%d", 280*f, 140*f, 10*f, t + 10*f }')" 2050A0
  solid "$1" "$(awk -v f="$f" -v t="$t" 'BEGIN { printf "%dx%d+%d+%d", 30*f, 30*f, 305*f, t + 165*f }')" FFE020
}
size=$(identify -format '%wx%h' fs.png)
if [ "$size" = 1024x768 ]; then
  convert -size 1024x96 tile:game/side.png -alpha off bar.png
  for crop in 1024x96+0+0 1024x96+0+672; do
    convert fs.png -alpha off -crop $crop +repage got.png
    diff=$(compare -metric AE got.png bar.png null: 2>&1 || true)
    if [ "$diff" != 0 ]; then echo "the bar at $crop differs from the tiled side picture in $diff pixels"; status=1; fi
  done
  game_at fs.png 1.6 96
elif [ "$size" = 640x360 ]; then
  game_at fs.png 1 0
else
  echo "fs.png is $size"; status=1
fi
[ "$(identify -format '%wx%h' back.png)" = 640x360 ] || { echo "back.png is not the game size"; status=1; }
game_at back.png 1 0
exit $status

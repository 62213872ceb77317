#!/usr/bin/env bash
# Draws the demo's pictures with ImageMagick: a daytime and an evening background, a character
# with a transparent surround, and the grey rule of the wipe between the two backgrounds.
# Run from anywhere: bash games/demo/make_images.sh (the PNGs land beside this script).
set -euo pipefail
cd "$(dirname "$0")"
hills() {  # sky-from sky-to hill-near hill-far sun out
  convert -size 1280x720 gradient:"$1"-"$2" \
    -fill "$5" -draw 'circle 980,170 980,110' \
    -fill "$4" -draw 'ellipse 300,760 620,300 0,360' -draw 'ellipse 1100,800 560,330 0,360' \
    -fill "$3" -draw 'ellipse 760,860 900,300 0,360' \
    -fill '#00000030' -draw 'rectangle 0,640 1280,720' \
    -depth 8 "PNG24:$6"
}
hills '#3a7bd5' '#cfe9ff' '#3f8f3a' '#5aa852' '#fff6b0' bg_day.png
hills '#2b1a4f' '#f08a4b' '#2f4a2c' '#44603a' '#ffb070' bg_evening.png
# The character: head, hair, body and arms on a transparent ground, 300 x 520.
convert -size 300x520 xc:none \
  -fill '#2b2b3a' -draw 'roundrectangle 60,180 240,520 40,40' \
  -fill '#f4d3b5' -draw 'roundrectangle 20,200 60,400 18,18' -draw 'roundrectangle 240,200 280,400 18,18' \
  -fill '#f4d3b5' -draw 'circle 150,110 150,30' \
  -fill '#6b3e26' -draw 'ellipse 150,70 86,52 180,360' \
  -fill '#203040' -draw 'circle 122,115 122,123' -draw 'circle 178,115 178,123' \
  -fill '#d06070' -draw 'ellipse 150,152 18,7 0,180' \
  -fill '#e0a030' -draw 'rectangle 60,250 240,270' \
  -depth 8 PNG32:chara.png
# The wipe's rule: dark in the lower right (shown first), light in the upper left, at a quarter of the game size.
convert -size 320x180 gradient:white-black \( -size 180x320 gradient:black-white -rotate 90 \) \
  -compose blend -define compose:args=50 -composite -colorspace Gray -depth 8 -define png:color-type=0 rule_diagonal.png

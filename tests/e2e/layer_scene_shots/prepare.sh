# The scene's images, made by ImageMagick as 8-bit PNGs: an opaque background, a character with
# hard-edged transparency, and a grey mask of the character's size.
set -euo pipefail
convert -size 160x120 gradient:'#102040-#80a0c0' -depth 8 PNG24:bg.png
convert -size 40x60 xc:none +antialias -fill '#e04080' -draw 'circle 20,18 20,4' \
  -fill '#3060c0' -draw 'rectangle 8,30 31,59' -depth 8 PNG32:char.png
convert -size 40x60 gradient:white-black -colorspace Gray -depth 8 -define png:color-type=0 mask.png

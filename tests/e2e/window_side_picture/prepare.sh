# The side picture: an opaque 7 x 5 pattern (neither side divides the bars), made by ImageMagick.
set -euo pipefail
convert -size 7x5 gradient:'#ff0000-#00ff00' -fill '#0000ff' -draw 'point 3,2' -alpha off -depth 8 PNG24:side.png

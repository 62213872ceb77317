# The slider's track and knob, opaque, made by ImageMagick.
set -euo pipefail
convert -size 200x20 xc:'#808080' -depth 8 PNG24:track.png
convert -size 20x20 xc:'#e02020' -depth 8 PNG24:knob.png

# A smooth background, so a scaled screenshot can be held to a PSNR floor.
set -euo pipefail
convert -size 160x120 gradient:'#203060-#e0b080' -depth 8 PNG24:bg.png

# The rule of the wipe: a grey ramp from black at the left edge to white at the right, at half the
# game's size so the engine scales it.
set -euo pipefail
convert -size 60x80 gradient:white-black -rotate 90 -colorspace Gray -depth 8 -define png:color-type=0 rule.png

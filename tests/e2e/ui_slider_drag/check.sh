# The knob at each end of the track and the slider gone, against pictures ImageMagick composes.
set -euo pipefail
g=game
same() {  # expected actual
  local diff
  diff=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  if [ "$diff" != "0" ]; then echo "$2 differs from $1 in $diff pixels"; return 1; fi
}
convert -size 320x240 xc:'#204060' gone-e.png
convert gone-e.png $g/track.png -geometry +60+100 -composite $g/knob.png -geometry +240+100 -composite right-e.png
convert gone-e.png $g/track.png -geometry +60+100 -composite $g/knob.png -geometry +60+100 -composite left-e.png
status=0
for f in right left gone; do same $f-e.png $f.png || status=1; done
exit $status

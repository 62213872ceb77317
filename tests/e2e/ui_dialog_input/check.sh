# The dialogs over the game screen, probed where ImageMagick reads the pixels: the caption, the
# field's text appearing, a button's face, and nothing left once every dialog is closed.
set -euo pipefail
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
status=0
expect() {  # file x y colour
  local got
  got=$(pixel "$1" "$2" "$3")
  if [ "$got" != "$4" ]; then echo "$1 ($2,$3): $got, expected $4"; status=1; fi
}
# The dialog (242 x 105 with its frame) is centred: caption at y 67..90, field at 50..269 x 101..120.
expect f04.png 5 5 'srgb(32,64,96)'
expect f04.png 160 70 'srgb(255,255,255)'
expect f31.png 160 70 'srgb(255,255,255)'
expect f60.png 172 133 'srgb(225,225,225)'
convert f04.png -crop 220x20+50+101 +repage field04.png
convert f31.png -crop 220x20+50+101 +repage field31.png
changed=$(compare -metric AE field04.png field31.png null: 2>&1 || true)
if [ "$changed" = "0" ]; then echo "the typed text does not show in the field"; status=1; fi
convert -size 320x240 xc:'#204060' plain.png
left=$(compare -metric AE plain.png f255.png null: 2>&1 || true)
if [ "$left" != "0" ]; then echo "f255.png: $left pixels differ from the bare background"; status=1; fi
exit $status

# Each screenshot against the same scene composed by ImageMagick from the game's own images.
# Opaque images on whole pixels must match exactly; blends (alpha, masks, a 90-degree turn) may
# differ by the rounding of 8-bit arithmetic: -fuzz 1.5% lets every channel be 3 levels off.
set -euo pipefail
g=game
same() {  # expected actual fuzz
  local diff
  diff=$(compare -metric AE -fuzz "$3" "$1" "$2" null: 2>&1 || true)
  if [ "$diff" != "0" ]; then echo "$2 differs from $1 in $diff pixels (fuzz $3)"; return 1; fi
}
# Frame 2: background and box.
convert $g/bg.png -fill '#ff2040' -draw 'rectangle 100,10 129,29' -alpha off e1.png
# Frame 9: the character over it, an added grey square, a half-transparent white square.
convert e1.png $g/char.png -geometry +20+30 -composite \
  \( -size 30x30 xc:'#404040' \) -geometry +60+60 -compose plus -composite -compose over \
  \( -size 40x40 xc:'rgba(255,255,255,0.50196)' \) -geometry +110+70 -composite -alpha off e2.png
# Frame 23: the box negated, the character turned about its centre, the masked copy on top.
convert $g/char.png \( +clone -alpha extract $g/mask.png -compose multiply -composite \) \
  -alpha off -compose copy_opacity -composite masked.png
convert $g/bg.png -fill '#00dfbf' -draw 'rectangle 100,10 129,29' \
  \( $g/char.png -rotate 90 \) -geometry +10+40 -composite \
  \( -size 30x30 xc:'#404040' \) -geometry +60+60 -compose plus -composite -compose over \
  \( -size 40x40 xc:'rgba(255,255,255,0.50196)' \) -geometry +110+70 -composite \
  masked.png -geometry +60+20 -composite -alpha off e3.png
# The turned character is resampled; it is held to a PSNR floor, the rest of the frame to the fuzz.
outside_turn() { convert "$1" -fill black -draw 'rectangle 10,40 70,80' "$2"; }
psnr_at_least() {  # expected actual dB
  local psnr
  psnr=$(compare -metric PSNR "$1" "$2" null: 2>&1 || true)
  if ! awk -v p="$psnr" -v floor="$3" 'BEGIN { exit !(p + 0 >= floor) }'; then
    echo "$2 against $1: PSNR $psnr below $3 dB"
    return 1
  fi
}
status=0
same e1.png f02.png 0 || status=1
same e2.png f09.png 1.5% || status=1
same e2.png f16.png 1.5% || status=1
outside_turn e3.png e3-rest.png
for f in f23 f29; do
  outside_turn $f.png $f-rest.png
  same e3-rest.png $f-rest.png 1.5% || status=1
  psnr_at_least e3.png $f.png 30 || status=1
done
exit $status

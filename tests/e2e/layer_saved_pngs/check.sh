# The PNGs the game wrote, read by independent tools: pngcheck for the format, ImageMagick for the
# pixels (a half-transparent red layer must stay red: the bytes are B, G, R, A inside), and the
# scaled screenshot against ImageMagick's triangle resize of the full one.
set -euo pipefail
s=game/save
status=0
for f in shot.png small.png red.png sub/bg.png; do
  pngcheck -q "$s/$f" || { echo "pngcheck rejects $f"; status=1; }
done
[ ! -e game/escape.png ] || { echo "savess wrote outside the save folder"; status=1; }
[ ! -e /tmp/kavelin_escape.png ] || { echo "lysave wrote an absolute path"; status=1; }
expect() {  # what got
  if [ "$1" != "$2" ]; then echo "expected $1, got $2"; status=1; fi
}
expect "32-bit RGB+alpha" "$(pngcheck -v $s/red.png | grep -o '32-bit RGB+alpha' | head -1)"
expect "24-bit RGB," "$(pngcheck -v $s/shot.png | grep -o '24-bit RGB,' | head -1)"
expect "255,0,0,128" "$(convert $s/red.png -format '%[fx:int(255*p{1,1}.r)],%[fx:int(255*p{1,1}.g)],%[fx:int(255*p{1,1}.b)],%[fx:int(255*p{1,1}.a+0.5)]' info:)"
expect "64x48" "$(identify -format '%wx%h' $s/small.png)"
# The full screenshot is the frame -shots took; the layer saved is the background itself.
diff=$(compare -metric AE $s/shot.png f10.png null: 2>&1 || true)
expect 0 "$diff"
diff=$(compare -metric AE $s/sub/bg.png game/bg.png null: 2>&1 || true)
expect 0 "$diff"
convert f10.png -filter Triangle -resize 64x48! scaled.png
psnr=$(compare -metric PSNR scaled.png $s/small.png null: 2>&1 || true)
awk -v p="$psnr" 'BEGIN { exit !(p + 0 >= 30) }' || { echo "small.png: PSNR $psnr below 30 dB"; status=1; }
exit $status

# Each screenshot against the video frame due at its time, converted from ffmpeg's decoded planes
# (4:2:0, each chroma sample for 2x2 pixels) by the engine's fixed-point full-range formula:
#   R = Y + ((91881 Cr - 11728000) >> 16), B = Y + ((116130 Cb - 14831872) >> 16),
#   G = Y + ((2919552 - 22553 Cb + 5990656 - 46802 Cr) >> 16), each clamped to 0..255.
# The layer at (100, 50) must show that frame and the stage around it must stay black. The video
# surface carries alpha, so it is blended even when opaque, and the software renderer's 8-bit blend
# leaves a channel one level low: -fuzz 0.5% allows that level. Neighbouring frames differ in
# about 4000 of the 19200 pixels at that fuzz.
set -euo pipefail
ffmpeg -v error -y -i game/clip.ogv -f rawvideo -pix_fmt yuv420p planes.yuv
expected() {  # frame out.ppm
  /usr/bin/python3 - planes.yuv 160 120 "$1" "$2" <<'PY'
import sys
path, w, h, n, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
cw, ch = (w + 1) // 2, (h + 1) // 2
size = w * h + 2 * cw * ch
with open(path, "rb") as f:
    f.seek(n * size)
    data = f.read(size)
assert len(data) == size, "no frame %d" % n
Y, U, V = data[:w * h], data[w * h:w * h + cw * ch], data[w * h + cw * ch:]
clamp = lambda v: 0 if v < 0 else 255 if v > 255 else v
pixels = bytearray()
for y in range(h):
    for x in range(w):
        l, u, v = Y[y * w + x], U[(y // 2) * cw + x // 2], V[(y // 2) * cw + x // 2]
        r = (91881 * v - 11728000) >> 16
        b = (116130 * u - 14831872) >> 16
        g = (2919552 - 22553 * u + 5990656 - 46802 * v) >> 16
        pixels += bytes((clamp(l + r), clamp(l + g), clamp(l + b)))
with open(out, "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h) + pixels)
PY
}
status=0
shows() {  # shot video-frame
  local diff outside
  expected "$2" "e$2.ppm"
  convert "$1" -crop 160x120+100+50 +repage "layer-$1"
  diff=$(compare -metric AE -fuzz 0.5% "e$2.ppm" "layer-$1" null: 2>&1 || true)
  if [ "$diff" != "0" ]; then echo "$1: the layer differs from video frame $2 in $diff pixels"; status=1; fi
  outside=$(convert "$1" -fill black -draw 'rectangle 100,50 259,169' -format '%[fx:maxima]' info:)
  if [ "$outside" != "0" ]; then echo "$1: not black around the layer (brightest $outside)"; status=1; fi
}
shows s2.png 0     # 16 ms
shows s40.png 19   # 650 ms
shows s130.png 59  # 2150 ms: the last frame stays after the end
exit $status

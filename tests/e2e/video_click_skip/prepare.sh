# The case's video, made by ffmpeg: testsrc in 16:9 at 30 fps with a 440 Hz tone, 1 s of H.264
# and AAC in MP4. In the 4:3 window it fills the width and leaves black bars above and below.
set -euo pipefail
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=320x180:rate=30" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 1 -pix_fmt yuv420p -c:v libx264 -preset veryfast \
  -g 15 -c:a aac -b:a 64k -shortest -movflags +faststart clip.mp4

# The case's video, made by ffmpeg: 2 s of testsrc at 30 fps, 160x120 Theora in Ogg.
set -euo pipefail
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=160x120:rate=30" -frames:v 60 -pix_fmt yuv420p \
  -c:v libtheora -g 30 -q:v 8 clip.ogv

#!/bin/sh
# The PNG whose text chunks loadPngComments reads, written by ImageMagick (no date chunks).
cd "$(dirname "$0")"
convert -size 4x4 xc:blue -set comment "made by convert" -set label "kavelin" \
  -define png:exclude-chunks=date,time images/pic.png

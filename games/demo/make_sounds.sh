#!/usr/bin/env bash
# Makes the demo's sounds: a looping music of plucked notes and the chime of the character's
# entrance with sox, and the spoken welcome with espeak-ng; all encoded as Ogg Vorbis with fixed
# stream serials, so the files come out the same on every run.
# Run from anywhere: bash games/demo/make_sounds.sh (the files land beside this script).
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Music: two bars of a slow arpeggio, 8 s, looped by the game.
notes=(C4 E4 G4 C5 A3 C4 E4 A4 F3 A3 C4 F4 G3 B3 D4 G4)
parts=()
for i in "${!notes[@]}"; do
  sox -D -n -r 44100 -c 2 -b 16 "$work/n$i.wav" synth 0.5 pluck "${notes[$i]}" vol 0.35
  parts+=("$work/n$i.wav")
done
sox -D "${parts[@]}" "$work/music.wav" reverb 40 50 60 gain -n -10
sox -D "$work/music.wav" "$work/music8.wav" trim 0 8
oggenc -Q --serial 101 -q 4 -o music.ogg "$work/music8.wav"

# The chime: two bell-like partials dying away.
sox -D -n -r 44100 -c 2 -b 16 "$work/chime.wav" synth 0.6 sine 1320 sine 1980 fade q 0.005 0.6 0.55 vol 0.2
oggenc -Q --serial 102 -q 4 -o chime.ogg "$work/chime.wav"

# The voice line.
espeak-ng -v en-us -s 150 -w "$work/welcome_raw.wav" "Welcome to Kavelin."
sox -D "$work/welcome_raw.wav" -r 44100 -c 1 "$work/welcome.wav" gain -n -6
oggenc -Q --serial 103 -q 4 -o welcome.ogg "$work/welcome.wav"

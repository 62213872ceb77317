# The case's sounds, made by sox without dither. Every frequency divides 44100 Hz evenly (periods
# of 100, 70, 42, 30 and 21 samples), so a window of 2100 samples holds whole periods of each and
# check.sh can measure each tone apart from the others.
set -euo pipefail
tone() {  # out seconds frequency amplitude
  sox -D -n -r 44100 -c 2 -b 16 "$1" synth "$2" sine "$3" vol "$4"
}
tone bgm_a.wav 1 441 0.4
tone bgm_b.wav 1 630 0.4
oggenc -Q --serial 7 -q 6 -o bgm_b.ogg bgm_b.wav
rm bgm_b.wav
tone fx.wav 1 1050 0.25
tone marker.wav 0.3 2100 0.2
tone blip_a.wav 0.2 1470 0.2
tone blip_b.wav 0.3 1470 0.2

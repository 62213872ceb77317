# The transitions against ImageMagick: the cross-fade half way is a 50 % blend of the two pages;
# the wipe at step 127 with vague 32 shows the new page where the rule's value u gives the alpha
# (127 + 32 - u) / 64, clamped, after the rule is scaled to the game's size.
set -euo pipefail
same() {  # expected actual fuzz
  local diff
  diff=$(compare -metric AE -fuzz "$3" "$1" "$2" null: 2>&1 || true)
  if [ "$diff" != "0" ]; then echo "$2 differs from $1 in $diff pixels (fuzz $3)"; return 1; fi
}
convert -size 160x120 xc:'#204080' blue.png
convert -size 160x120 xc:'#e0c020' yellow.png
convert -size 160x120 xc:'#30a050' green.png
convert blue.png yellow.png -compose blend -define compose:args=50 -composite half.png
convert game/rule.png -filter Triangle -resize 160x120! -fx 'min(1,max(0,(159/255-u)/(64/255)))' wipe-alpha.png
convert yellow.png green.png wipe-alpha.png -compose over -composite wipe.png
status=0
same blue.png f03.png 0 || status=1
same half.png f21.png 1.5% || status=1
# The ramp's edge pixels depend on how the rule was scaled: a few may differ by more.
diff=$(compare -metric AE -fuzz 3% wipe.png f67.png null: 2>&1 || true)
if [ "$diff" -gt 240 ]; then echo "f67.png differs from wipe.png in $diff pixels"; status=1; fi
same green.png f99.png 0 || status=1
exit $status

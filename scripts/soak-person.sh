# Shared by the soaks that play battles in the real program as a person does (scripts/battle-soak,
# scripts/close-soak): where he clicks, his rounds of clicks on the map, the battles' rows in the
# custom scenario list and the preferences of a first start. Sourced; ANIMATIONS (1 or 0) is the
# caller's. Every function draws from RANDOM, which the caller seeds for each run.

# The Choose Custom Scenario list holds each battle and its two variants, sorted by title; a
# battle's row counted from 1st Bull Run's, by battle number.
row_of() { case $1 in 0) echo 0 ;; 8) echo 3 ;; 1) echo 6 ;; 2) echo 9 ;; 6) echo 12 ;; 9) echo 15 ;;
  5) echo 18 ;; 7) echo 21 ;; 3) echo 24 ;; 4) echo 27 ;; *) return 1 ;; esac; }

# Where a person clicks, in screen pixels of the program's 1024 by 768 screen with the battle's map
# window maximised: the toolbar's buttons, and the buttons of the dialogs that stand where the
# program puts them (a turn's overview and the army details it opens are centred, the overall
# combat results sit at the bottom left). A click on a dialog's button that is not up lands on
# the map (or the status bar) instead, where a person's stray click would.
FINISH_LEADER='46 55'
CENTER_ON_LEADER='70 55'
MISSILE_FIRE='242 55'
REVERSE_VIEW='516 55'
UNDO='622 55'
OVERVIEW_OK='512 494'
ARMY_DETAILS_LEFT='343 494'
ARMY_DETAILS_RIGHT='681 494'
ARMY_DETAILS_CLOSE='516 601'
COMBAT_RESULTS_CLOSE='126 730'

# A point of the map, clear of the end-of-game dialog's buttons (which stand where the map is), so
# that a game ended meanwhile is never closed by a stray click, and of the overview map and the
# running commentary; and a point a hex or so from it. Both leave it in X and Y (a subshell would
# draw other numbers than the run's seed gives).
off_map() {
  { [ "$X" -ge 330 ] && [ "$X" -le 700 ] && [ "$Y" -ge 500 ] && [ "$Y" -le 565 ]; } ||
    { [ "$X" -ge 840 ] && [ "$Y" -le 205 ]; } || { [ "$X" -ge 650 ] && [ "$Y" -ge 515 ]; }
}
map_point() {
  X=$((30 + RANDOM % 960)) Y=$((190 + RANDOM % 410))
  while off_map; do X=$((30 + RANDOM % 960)) Y=$((190 + RANDOM % 410)); done
}
near() {
  local x=$X y=$Y
  X=$((x + RANDOM % 141 - 70)) Y=$((y + RANDOM % 71 - 35))
  while off_map; do X=$((x + RANDOM % 141 - 70)) Y=$((y + RANDOM % 71 - 35)); done
}

# The person's part of one round: he centres the map on his active leader, orders three units by
# clicks (one picked up, then a hex a little way off: a move, and an attack where it meets the
# enemy; a click on his own unit while the computer plays shows him nothing but is a click all
# the same), now and then fires a volley, takes an action back or turns the map to the combat
# view and back, and finishes the leader, now and then at once after his last order, while it
# still plays; he closes a turn's overview, sometimes after a look at an army's details, and the
# overall combat results. At his pace: the program takes each click before the next.
person_round() {
  local order
  echo "click $CENTER_ON_LEADER"
  echo 'pause 500'
  for order in 1 2 3; do
    map_point
    echo "click $X $Y"
    echo 'pause 300'
    if [ $((RANDOM % 8)) -eq 0 ]; then
      echo "click $MISSILE_FIRE"
      echo 'pause 300'
    fi
    near
    echo "click $X $Y"
    if [ "$order" = 3 ] && [ $((RANDOM % 2)) -eq 0 ]; then echo 'pause 150'; else echo 'pause 1200'; fi
  done
  if [ $((RANDOM % 8)) -eq 0 ]; then echo "click $UNDO"; echo 'pause 800'; fi
  if [ $((RANDOM % 5)) -eq 0 ]; then echo "click $REVERSE_VIEW"; echo 'pause 1500'; fi
  echo "click $FINISH_LEADER"
  echo 'pause 1000'
  if [ $((RANDOM % 4)) -eq 0 ]; then
    if [ $((RANDOM % 2)) -eq 0 ]; then echo "click $ARMY_DETAILS_LEFT"; else echo "click $ARMY_DETAILS_RIGHT"; fi
    echo 'pause 1500'
    echo "click $ARMY_DETAILS_CLOSE"
    echo 'pause 800'
  fi
  echo "click $OVERVIEW_OK"
  echo 'pause 800'
  echo "click $COMBAT_RESULTS_CLOSE"
  echo 'pause 400'
}

# The preferences of a first start, with the animations as asked and the extras quiet.
write_registry() {
  local on=00000000
  [ "$ANIMATIONS" = 1 ] && on=01000000
  printf '%s\n' '[HKEY_CURRENT_USER\SOFTWARE]' '[HKEY_CURRENT_USER\SOFTWARE\Tolvane]' \
    '[HKEY_CURRENT_USER\SOFTWARE\Tolvane\Varnhold Demo]' \
    '[HKEY_CURRENT_USER\SOFTWARE\Tolvane\Varnhold Demo\Preferences]' \
    "Movement Animation=4:$on" "Combat Animation=4:$on"
  for name in "Auto Save" "Finish Leader" "Group Move Confirm" "Overall Combat Results" "Sound"; do
    echo "$name=4:01000000"
  done
  for name in "Ambient Sound" "Last A/I Type" "Music" "Show Intro Video" "Sparse Trees"; do
    echo "$name=4:00000000"
  done
  echo 'Music Volume=4:88130000'
  echo 'Volume=4:88130000'
}


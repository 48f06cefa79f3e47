#!/usr/bin/env bash
# Soak test: drives the real viewer window under Xvfb (with openbox) with random input for SECONDS:
# clicks, drags, wheel turns (with and without Ctrl), keys, and folder changes through "Open
# Directory" over the FOLDERs given. Fails on a crash, a sanitizer report, a hang (the window does
# not answer a window manager's ping within 2 s), or memory that keeps growing.
#   tools/soak.sh SECONDS FOLDER...
# The program is the AddressSanitizer build's (build-asan/calyxa, made by tools/sanitize.sh asan);
# CALYXA_SOAK_BIN names another. CALYXA_SOAK_SEED repeats a run's random input. Needs Xvfb, openbox,
# xdotool and a C compiler with libX11 (tools/deps.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -lt 2 ]; then
  echo "usage: tools/soak.sh SECONDS FOLDER..." >&2
  exit 2
fi
seconds=$1
shift
folders=()
for f in "$@"; do folders+=("$(cd "$f" && pwd)"); done
bin=${CALYXA_SOAK_BIN:-$here/build-asan/calyxa}
[ -x "$bin" ] || { echo "soak: $bin is missing; build it with tools/sanitize.sh asan" >&2; exit 2; }
# A hang: the event loop does not answer within this many milliseconds.
hang_ms=${CALYXA_SOAK_HANG_MS:-2000}
run_id=${CALYXA_SOAK_SEED:-$(date +%s)}
RANDOM=$run_id

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
  for p in $app_pid $wm_pid $xvfb_pid; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The threads' stacks of the program, when a debugger is at hand (the frames of our code and the
# innermost others).
stacks() {
  command -v gdb > /dev/null || return 0
  gdb -p "$app_pid" -batch -ex "thread apply all bt 40" > "$work/stacks.txt" 2>&1 || true
  grep -E '^(Thread|#)' "$work/stacks.txt" | grep -vE 'std::(__invoke|_Function_handler|function<)' | head -150 >&2 || true
}

fail() {
  echo "SOAK FAILED (CALYXA_SOAK_SEED=$run_id, after $(( $(date +%s) - start ))s): $*" >&2
  for f in "$work"/asan.* "$work"/ubsan.*; do [ -f "$f" ] && { echo "--- $f" >&2; head -60 "$f" >&2; }; done
  [ -s "$work/app.log" ] && { echo "--- program output" >&2; tail -30 "$work/app.log" >&2; }
  exit 1
}

# A display of our own.
display=""
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "soak: no free X display" >&2; exit 2; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
openbox > "$work/openbox.log" 2>&1 &
wm_pid=$!

cc -O2 -o "$work/ping" "$here/tools/soak-ping.c" -lX11

# Reports go to files; a report ends the program (halt_on_error) and so shows as a crash as well.
# A small quarantine keeps the sanitizer's own memory from looking like growth.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:log_path=$work/asan:quarantine_size_mb=16"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$work/ubsan"
export LSAN_OPTIONS="suppressions=$here/tools/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME=$work/config
mkdir -p "$work/saved" "$work/config/Calyxa"
# The Series list hidden: the random clicks keep off the column's buttons by their place at the
# window's left, where the list would stand beside them.
printf '[General]\nSeriesShown=false\n' > "$work/config/Calyxa/Calyxa.conf"
start=$(date +%s)
"$bin" "$work/saved" --no-splash --open "${folders[0]}" > "$work/app.log" 2>&1 &
app_pid=$!

# The main window: the largest visible window of the program (a scan's progress dialog or a box may
# be shown beside it, and go), with its size; nothing while there is none yet.
main_window() {
  local id best="" area=0 w h
  for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
    read -r w h < <(xdotool getwindowgeometry --shell "$id" 2>/dev/null | awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w+0, h+0}')
    if [ "${w:-0}" -ge 400 ] && [ "${h:-0}" -ge 300 ] && [ $(( w * h )) -gt "$area" ]; then
      best="$id $w $h"
      area=$(( w * h ))
    fi
  done
  echo "$best"
}
window=""
W=0
H=0
for _ in $(seq 120); do
  read -r window W H < <(main_window; echo)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended at start"
  sleep 0.5
done
[ -n "$window" ] || fail "no main window within 60 s"
sleep 2
read -r window W H < <(main_window; echo)
[ -n "$window" ] && [ "${W:-0}" -gt 0 ] && [ "${H:-0}" -gt 0 ] || fail "the main window has no size"
echo "soak: $seconds s, CALYXA_SOAK_SEED=$run_id, window ${W}x${H}, folders: ${folders[*]}"

keys=(Right Left Up Down Home End space Tab Return Page_Up Page_Down plus minus 0 1 2 3 4 5 6 i o t a)
# The column's bottom holds the About picture (a modal box) and "Exit", and its top "Open Directory"
# (the picker, which random keys would steer anywhere, "/" included) and "Show Series" (the list
# would push the column to the right, where the clicks below do not keep off its buttons): random
# clicks keep off them.
safe_point() {
  while :; do
    x=$(( RANDOM % W )); y=$(( RANDOM % H ))
    if [ "$x" -ge 150 ] || { [ "$y" -lt $(( H - 100 )) ] && { [ "$y" -lt 70 ] || [ "$y" -gt 140 ]; }; }; then return; fi
  done
}
# The program's visible windows other than the main window and a scan's progress (which closes on
# its own when the scan ends).
boxes() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
    [ "$id" = "$window" ] && continue
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "Scanning" ] && continue
    echo "$id"
  done
}
# A click on the About box's picture closes it (Esc does not); true when one was shown.
click_about_box() {
  local id
  for id in $(boxes); do
    if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "About Calyxa" ]; then
      xdotool mousemove --window "$id" 20 20 click 1 2>/dev/null || true
      return 0
    fi
  done
  return 1
}
# One step towards closing what is shown over the main window: a click on the About box, Esc on
# another box, but only while that box has the keyboard: the main window's Esc is "Exit". A box
# without the keyboard (a scan's progress or the main window has it) is brought forward for the next
# step. Returns 0 after a click or a key, 1 when nothing else is shown, 2 after bringing a box
# forward (a menu or a tip cannot come forward; it goes with the next click or Esc).
close_one_box() {
  local ids active
  ids=$(boxes | tr '\n' ' ')
  [ -n "$ids" ] || return 1
  click_about_box && return 0
  active=$(xdotool getactivewindow 2>/dev/null || true)
  if [ -n "$active" ] && [[ " $ids " == *" $active "* ]]; then
    xdotool key Escape 2>/dev/null || true
    return 0
  fi
  xdotool windowactivate "${ids%% *}" 2>/dev/null || true
  return 2
}
# Closes the boxes and dialogs left open, never the main window itself.
close_boxes() {
  local rc
  for _ in 1 2 3; do
    close_one_box && rc=0 || rc=$?
    [ "$rc" -eq 1 ] && return 0
    sleep 0.3
  done
}
rss_samples=()
actions=0
changes=0
last_check=0
end=$(( start + seconds ))
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid" && status=0 || status=$?; fail "the program ended (status $status)"; }
  now=$(date +%s)
  if [ "$now" -ne "$last_check" ]; then
    last_check=$now
    # The main window answers from the event loop even under a modal box or the picker.
    "$work/ping" "$window" "$hang_ms" && answer=0 || answer=$?
    if [ "$answer" -eq 3 ]; then
      # The main window was made anew (the toolkit may do that): ping the new one.
      echo "soak: the main window was made anew" >&2
      read -r window _ _ < <(main_window; echo)
      if [ -z "$window" ]; then
        # Gone with the program ending: an input reached "Exit" (or the main window's Esc).
        for _ in $(seq 30); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.5; done
        kill -0 "$app_pid" 2>/dev/null || fail "the main window closed and the program ended: an input reached Exit"
        fail "the main window is gone"
      fi
      "$work/ping" "$window" "$hang_ms" && answer=0 || answer=$?
    fi
    if [ "$answer" -ne 0 ]; then
      kill -0 "$app_pid" 2>/dev/null || continue
      # Where it hangs, while it hangs: the screen, and the threads' stacks.
      [ -n "${CALYXA_SOAK_SHOT:-}" ] && import -window root "$CALYXA_SOAK_SHOT"
      stacks
      # How long it stays unanswered (up to 30 s more), for the report.
      t0=$(date +%s%N)
      "$work/ping" "$window" 30000 && late="answered $(( ($(date +%s%N) - t0) / 1000000 )) ms after that" || late="still no answer 30 s later"
      echo "soak: no answer within $hang_ms ms; $late" >&2
      fail "no answer within $hang_ms ms: the program hangs ($late)"
    fi
    rss_samples+=("$(awk '/^VmRSS/{print $2}' "/proc/$app_pid/status" 2>/dev/null || echo 0)")
  fi
  # A burst of random actions in one xdotool run (one process per action would be the bottleneck).
  chain=()
  for _ in 1 2 3 4 5 6 7 8; do
    r=$(( RANDOM % 100 ))
    safe_point
    if [ $r -lt 30 ]; then
      chain+=(mousemove --window "$window" "$x" "$y" click $(( RANDOM % 3 + 1 )))
    elif [ $r -lt 40 ]; then
      x0=$x; y0=$y; safe_point
      chain+=(mousemove --window "$window" "$x0" "$y0" mousedown 1 mousemove --window "$window" "$x" "$y" mouseup 1)
    elif [ $r -lt 55 ]; then
      if [ $(( RANDOM % 2 )) -eq 0 ]; then
        chain+=(mousemove --window "$window" "$x" "$y" keydown ctrl click $(( RANDOM % 2 + 4 )) keyup ctrl)
      else
        chain+=(mousemove --window "$window" "$x" "$y" click $(( RANDOM % 2 + 4 )))
      fi
    elif [ $r -lt 85 ]; then
      chain+=(key "${keys[$(( RANDOM % ${#keys[@]} ))]}")
    elif [ $r -lt 89 ]; then
      chain+=(mousemove --window "$window" "$x" "$y")
    elif [ $r -lt 94 ]; then
      # A click in the folder list (the column's middle).
      chain+=(mousemove --window "$window" $(( 10 + RANDOM % 120 )) $(( 350 + RANDOM % 120 )) click 1)
    else
      # "Save Image" (its place in the column).
      chain+=(mousemove --window "$window" 70 155 click 1)
    fi
    chain+=(sleep 0.02)
    actions=$(( actions + 1 ))
  done
  xdotool "${chain[@]}" 2>/dev/null || true
  if [ $(( RANDOM % 100 )) -lt 3 ]; then
    # Another folder through "Open Directory": the picker takes a typed path.
    folder=${folders[$(( RANDOM % ${#folders[@]} ))]}
    close_boxes
    xdotool mousemove --window "$window" 70 92 click 1 sleep 0.7 type --delay 2 "$folder"
    picker=$(xdotool getactivewindow 2>/dev/null || true)
    xdotool key Return sleep 0.3
    # The picker closes on its own after Return: until it has gone, a key meant for a box could
    # reach the main window.
    if [ -n "$picker" ] && [ "$picker" != "$window" ]; then
      for _ in $(seq 30); do
        boxes | grep -qx "$picker" || break
        sleep 0.1
      done
    fi
    close_boxes
    actions=$(( actions + 1 ))
    changes=$(( changes + 1 ))
  fi
done
[ -n "${CALYXA_SOAK_SHOT:-}" ] && import -window root "$CALYXA_SOAK_SHOT"
# A run that sent nothing tested nothing.
[ "$actions" -gt 0 ] || fail "no action was sent to the window"

# Close: a click closes the About box, Esc a box or the picker (each brought forward first), and
# then the window; the sanitizer's leak check runs at exit. While play runs over files that fail,
# each tick after a box has closed opens the next box (the ticks wait while one is open): the Esc to
# the window follows the Esc to a box at once, within the gap before the next tick.
forward=0
for _ in $(seq 40); do
  kill -0 "$app_pid" 2>/dev/null || break
  close_one_box && rc=0 || rc=$?
  case $rc in
    0) xdotool sleep 0.05 key Escape 2>/dev/null || true ;;
    1) xdotool key Escape 2>/dev/null || true ;;
    *)
      # A box was brought forward; one that would not come (a menu) takes the Esc the next time.
      forward=$(( forward + 1 ))
      if [ "$forward" -ge 2 ]; then
        xdotool key Escape 2>/dev/null || true
        forward=0
      fi
      ;;
  esac
  sleep 0.3
done
if kill -0 "$app_pid" 2>/dev/null; then
  sleep 10
  if kill -0 "$app_pid" 2>/dev/null; then
    # The windows still shown name the one that kept the key.
    for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
      echo "soak: still shown: \"$(xdotool getwindowname "$id" 2>/dev/null)\"" >&2
    done
    stacks
    fail "the program did not end after Esc"
  fi
fi
wait "$app_pid" && status=0 || status=$?
app_pid=""
ls "$work"/asan.* "$work"/ubsan.* > /dev/null 2>&1 && fail "sanitizer report"
[ "$status" -eq 0 ] || fail "the program ended with status $status"

# Memory: the median of the last quarter of the samples against that of the second quarter.
n=${#rss_samples[@]}
if [ "$n" -ge 8 ]; then
  q=$(( n / 4 ))
  median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
  early=$(median "${rss_samples[@]:$q:$q}")
  late=$(median "${rss_samples[@]:$(( n - q )):$q}")
  peak=$(printf '%s\n' "${rss_samples[@]}" | sort -n | tail -1)
  echo "soak: memory (RSS) early ${early} kB, late ${late} kB, peak ${peak} kB"
  if [ "$late" -gt $(( early + early / 4 + 100 * 1024 )) ]; then
    fail "memory keeps growing: ${early} kB -> ${late} kB"
  fi
fi
saved=$(find "$work/saved" -type f | wc -l)
echo "soak: passed: $actions actions ($changes folder changes) in $seconds s, $saved pictures saved; no crash, no report, no hang"

#!/usr/bin/env bash
# CPU time of the live path per second of played speech, as a share of one
# core: a private PulseAudio server with a null sink plays 60 s of espeak-ng
# speech while live_path_cpu captures the sink's monitor, once capturing alone
# and once feeding the live-translation link and a fake speech server. The
# share is the utime + stime growth of live_path_cpu in /proc/<pid>/stat over
# the playback, divided by its wall time.
#
#   bench/live-path-cpu.sh [build-dir] [seconds] [modes]
#
# Defaults: build/release, 60 and "capture live".
#
# Needs pulseaudio, pactl, paplay, espeak-ng and sox (scripts/install-deps).
set -euo pipefail

build=${1:-build/release}
seconds=${2:-60}
modes=${3:-capture live}
harness=$build/bench/live_path_cpu
[ -x "$harness" ] || { echo "no $harness: build the live_path_cpu target" >&2; exit 1; }
for tool in pulseaudio pactl paplay espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
pulse_pid=
harness_pid=
cleanup() {
  [ -n "$harness_pid" ] && kill "$harness_pid" 2>/dev/null || true
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Everything the server and its clients keep stays in our own folder.
export XDG_RUNTIME_DIR=$work PULSE_RUNTIME_PATH=$work PULSE_STATE_PATH=$work HOME=$work
export PULSE_SERVER=unix:$work/pulse.socket
pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --log-target=stderr \
  -L "module-native-protocol-unix socket=$work/pulse.socket auth-anonymous=1" \
  -L "module-null-sink sink_name=parlando_sink" 2>"$work/pulseaudio.log" &
pulse_pid=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null || { cat "$work/pulseaudio.log" >&2; exit 1; }

# Sentences with the short pauses of a talk, repeated past the wanted length.
text="The weather service expects light rain in the morning and a dry afternoon.
Our team will present the quarterly figures after the short break.
Please remember to switch off your phones before the session starts.
The new library opens on Monday with a reading for children and their parents."
espeak-ng -v en-us -s 160 -g 4 -w "$work/one.wav" "$text"
repeats=$(( seconds / $(printf '%.0f' "$(soxi -D "$work/one.wav")") + 1 ))
sox "$work/one.wav" -r 48000 -c 2 "$work/speech.wav" repeat "$repeats" trim 0 "$seconds"

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Voluntary thread switches of the whole process (its threads' waits): unlike
# its CPU time they hardly depend on what else the machine runs, so they show a
# change on a busy machine too.
switches() { cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }

measure() {
  local mode=$1 ready=$work/ready.$1
  "$harness" "$mode" "$ready" >"$work/$mode.out" 2>&1 &
  harness_pid=$!
  for _ in $(seq 300); do [ -s "$ready" ] && break; sleep 0.1; done
  [ -s "$ready" ] || { cat "$work/$mode.out" >&2; exit 1; }
  sleep 1
  local before start after end switched
  before=$(cpu_ticks "$harness_pid")
  switched=$(switches "$harness_pid")
  start=$(date +%s.%N)
  paplay -d parlando_sink "$work/speech.wav"
  after=$(cpu_ticks "$harness_pid")
  switched=$(( $(switches "$harness_pid") - switched ))
  end=$(date +%s.%N)
  kill -TERM "$harness_pid"
  wait "$harness_pid"
  harness_pid=
  awk -v m="$mode" -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$start" -v e="$end" -v w="$switched" \
    'BEGIN { printf "%-8s %5.2f %% of one core (%.2f s of CPU over %.1f s), %.0f thread switches a second\n",
             m, 100 * t / hz / (e - s), t / hz, e - s, w / (e - s) }'
  sed 's/^/         /' "$work/$mode.out"
}

for mode in $modes; do
  measure "$mode"
done

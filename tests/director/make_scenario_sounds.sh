#!/usr/bin/env bash
# Makes the sound files of the director_* and hotkeys_* scenario folders with
# Debian's sox and lame. Only the length and the format of a file matter to
# the tests, so every file is a quiet tone: WAVs 8000 Hz mono 8-bit, MP3s
# 8000 Hz mono 16 kbit/s without tags (-t: no info frame, every frame audio).
# Run it from anywhere; it rewrites the files listed below.
set -euo pipefail
scenarios=$(cd "$(dirname "$0")/../scenarios" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

wav() {  # wav SECONDS FILE
  mkdir -p "$(dirname "$2")"
  sox -q -D -n -r 8000 -c 1 -b 8 "$2" synth "$1" sine 440 vol 0.3
}
mp3() {  # mp3 SECONDS FILE
  mkdir -p "$(dirname "$2")"
  sox -q -D -n -r 8000 -c 1 -b 16 "$tmp/tone.wav" synth "$1" sine 330 vol 0.3
  lame --quiet -t -b 16 "$tmp/tone.wav" "$2"
}
marker() { mkdir -p "$(dirname "$1")"; : > "$1"; }

d="$scenarios/director_stopall/userfiles/SD/AB12x"
mp3 0.5 "$d/1_loop.mp3"; wav 2 "$d/1_voice.wav"; wav 0.5 "$d/1_amb_loop.wav"
marker "$d/2_stopall"; mp3 0.5 "$d/2_.mp3"; wav 0.5 "$d/2_voice.wav"
marker "$d/3_stopall"

d="$scenarios/director_music_stop/userfiles/SD/AB12x"
mp3 0.5 "$d/1_loop.mp3"; marker "$d/2_stop"; mp3 0.5 "$d/2_.mp3"; wav 0.5 "$d/2.wav"; marker "$d/3_stop"

d="$scenarios/director_music_stop_plain/userfiles/SD/AB12x"
mp3 0.5 "$d/1_loop.mp3"; marker "$d/2_stop"; mp3 0.5 "$d/2.mp3"; mp3 0.5 "$d/3.mp3"

d="$scenarios/director_fadeout/userfiles/SD/AB12x"
mp3 0.5 "$d/1_loop.mp3"; marker "$d/2_fadeout"; wav 0.5 "$d/3_loop.wav"; marker "$d/4_fadeout"
wav 0.5 "$d/5_loop.wav"; marker "$d/6_fadeout"; marker "$d/7_fadeout"

d="$scenarios/director_cue_precedence/userfiles/SD/AB12x"
mp3 0.5 "$d/1_.mp3"; mp3 0.5 "$d/1_loop.mp3"; wav 0.5 "$d/1.wav"; wav 0.5 "$d/1_amb.wav"
wav 0.5 "$d/1_amb_loop.wav"; mp3 0.5 "$d/2_loop.mp3"; wav 0.5 "$d/2.wav"

d="$scenarios/director_voice_stop/userfiles/SD/AB12x"
wav 3 "$d/1.wav"; wav 0.5 "$d/1_voice.wav"; marker "$d/2_voice_stop"; wav 2 "$d/2_voice.wav"
marker "$d/3_voice_stop"; wav 0.5 "$d/3.wav"; marker "$d/4_voice_stop"; wav 0.5 "$d/4.wav"

mp3 0.5 "$scenarios/director_late_file/sounds/late.mp3"

d="$scenarios/director_never_opens/userfiles/SD/AB12x"
wav 0.5 "$d/1_.wav"; mp3 0.5 "$d/1_.mp3"

mp3 0.5 "$scenarios/director_single_attempt/userfiles/SD/AB12x/1_.mp3"
mp3 0.5 "$scenarios/director_single_attempt/sounds/late.mp3"

d="$scenarios/director_narration_order/userfiles/SD/AB12x"
wav 0.5 "$d/1.wav"; wav 0.5 "$d/1_voice.wav"; wav 0.5 "$d/2.wav"; wav 0.5 "$d/2_voice.wav"

d="$scenarios/director_crossfade/userfiles/SD/AB12x"
mp3 0.5 "$d/1_loop.mp3"; mp3 0.5 "$d/2_loop.mp3"; mp3 0.5 "$d/3_loop.mp3"; marker "$d/4_stopall"
mp3 0.5 "$d/5_loop.mp3"; wav 0.5 "$d/6_.wav"

d="$scenarios/director_fade_volume_failure/userfiles/SD/AB12x"
mp3 0.5 "$d/1_loop.mp3"; mp3 0.5 "$d/2_loop.mp3"; mp3 0.5 "$d/3_loop.mp3"; marker "$d/4_fadeout"

d="$scenarios/director_music_upkeep/userfiles/SD/AB12x"
mp3 0.25 "$d/1_loop.mp3"; mp3 0.5 "$d/2_.mp3"; wav 0.5 "$d/3_.wav"

mp3 5 "$scenarios/hotkeys_f10_toggle/userfiles/SD/AB12x/1_.mp3"
mp3 1 "$scenarios/hotkeys_f10_in_mission/userfiles/SD/AB12x/1_.mp3"
mp3 0.25 "$scenarios/hotkeys_f10_preview_ends/userfiles/SD/AB12x/1_.mp3"

d="$scenarios/hotkeys_f10_lookup/userfiles/SD"
wav 0.5 "$d/AB12x/1_loop.wav"; mp3 0.5 "$d/CD34y/1_.mp3"; mp3 0.5 "$d/CD34y/1_loop.mp3"

d="$scenarios/hotkeys_f10_format_fallback/userfiles/SD/AB12x"
wav 0.5 "$d/1_.wav"; mp3 0.5 "$d/1_.mp3"

d="$scenarios/director_pause_holds_audio/userfiles/SD/AB12x"
wav 2 "$d/1.wav"; wav 0.5 "$d/1_voice.wav"; mp3 0.5 "$d/2_loop.mp3"; marker "$d/3_fadeout"; wav 0.5 "$d/4_sfx.wav"

wav 0.5 "$scenarios/tracking_pause_holds_waits/sounds/short.wav"

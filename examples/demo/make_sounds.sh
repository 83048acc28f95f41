#!/usr/bin/env bash
# Makes the demo mission's sound folder from nothing but Debian's sox,
# espeak-ng and lame: tones and chords for music, filtered noise for
# ambience, spoken lines for voices. Every file is short and small.
# Run it from anywhere; it rewrites userfiles/SD/DEMO1/ beside this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/userfiles/SD/DEMO1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out/voices" "$out/.drafts"

# The same settings every time, so the files come out byte for byte alike.
wav() {  # wav IN OUT EFFECT...
  local in=$1 file=$2
  shift 2
  sox -q -D "$in" -r 22050 -c 1 -b 16 "$file" "$@"
}
mp3() { lame --quiet --noreplaygain -m m -b 48 --resample 22.05 --add-id3v2 --tt "$3" "$1" "$2"; }
speak() { espeak-ng -v en -s 150 -w "$work/raw.wav" "$1" && wav "$work/raw.wav" "$2" gain -n -3; }

# A chord: every note on a channel of its own, then mixed down to mono.
chord() {  # chord SECONDS TYPE OUT NOTE...
  local seconds=$1 type=$2 file=$3
  shift 3
  local synth=()
  for note in "$@"; do synth+=("$type" "$note"); done
  sox -q -D -n -r 22050 -c $# -b 16 "$file" synth "$seconds" "${synth[@]}" remix "1-$#" gain -n -3 fade t 0.01 "$seconds" 0.05
}
phrase() {  # phrase OUT CHORD_FILE...
  local file=$1
  shift
  sox -q -D "$@" -r 22050 -c 1 -b 16 "$file" gain -n -6
}

# Music: a short phrase of chords, a calm loop and a chase loop.
chord 0.5 pluck "$work/c1.wav" C4 E4 G4
chord 0.5 pluck "$work/c2.wav" A3 C4 E4
chord 0.5 pluck "$work/c3.wav" F3 A3 C4
chord 1.0 pluck "$work/c4.wav" G3 B3 D4
phrase "$work/theme.wav" "$work/c1.wav" "$work/c2.wav" "$work/c3.wav" "$work/c4.wav"
mp3 "$work/theme.wav" "$out/1_.mp3" "Demo theme"
chord 1.5 sine "$work/l1.wav" 220 277 330
chord 1.5 sine "$work/l2.wav" 196 247 294
phrase "$work/loop.wav" "$work/l1.wav" "$work/l2.wav"
mp3 "$work/loop.wav" "$out/2_loop.mp3" "Demo loop"
chord 0.25 square "$work/s1.wav" 330 392
chord 0.25 square "$work/s2.wav" 440 523
phrase "$work/chase.wav" "$work/s1.wav" "$work/s2.wav" "$work/s1.wav" "$work/s2.wav" "$work/s1.wav" "$work/s2.wav"
mp3 "$work/chase.wav" "$out/ST73_6_loop.mp3" "Demo chase"

# Ambience: wind from filtered noise, once and looped.
wav -n "$out/1_amb_loop.wav" synth 2 brownnoise lowpass 500 gain -n -12 fade t 0.2 2 0.2
wav -n "$out/4_amb.wav" synth 3 pinknoise highpass 2000 gain -n -18 fade t 0.5 3 1

# Effects.
wav -n "$out/2_sfx.wav" synth 0.3 sine 880:1760 gain -n -6
wav -n "$out/4_sfx.wav" synth 0.3 square 110 tremolo 6 100 gain -n -10

# Voices: a narration one-shot and voice lines that queue behind it.
speak "Welcome to the demo mission. Drive to the marker." "$out/1_voice.wav"
speak "Stage three. The package is in the warehouse." "$work/v3.wav"
mp3 "$work/v3.wav" "$out/voices/3_voice.mp3" "Stage three"
speak "Listen carefully, the guards change shifts at midnight." "$out/3.wav"
speak "New orders. Forget the warehouse." "$out/STD_6_voice.wav"
speak "The job is done. Get out of there." "$work/v7.wav"
mp3 "$work/v7.wav" "$out/7.mp3" "Stage seven"

# Control markers: only their names matter.
: > "$out/5_fadeout"
: > "$out/6_voice_stop"
: > "$out/7_stop"
: > "$out/7_amb_stop"
: > "$out/8_stopall"

# Folders whose names begin with a dot are never searched.
: > "$out/.drafts/5_.mp3"

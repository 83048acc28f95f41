#!/usr/bin/env bash
# Makes the sound files of the mix_* scenario folders with Debian's sox and
# lame: steady tones whose level the mixdown tests measure, each kind at its
# own pitch so that one mix tells them apart. Music and ambience are MP3s
# (MCI plays them at a volume, so the mix acts on them), voice lines WAVs.
#   music:    440 Hz (a second track 660 Hz), 22050 Hz mono, 4 or 6 s, lame's
#             info frame kept, amplitude 0.5
#   loops:    exactly 1 s at 44100 Hz holding whole cycles (441 Hz, 600 Hz),
#             so that a loop played seamlessly is one steady tone
#   voices:   1000 Hz, 8000 Hz mono 16-bit WAV, amplitude 0.5
# Run it from anywhere; it rewrites the files listed below.
set -euo pipefail
scenarios=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

music() {  # music HZ SECONDS FILE
  mkdir -p "$(dirname "$3")"
  sox -q -R -D -n -r 22050 -c 1 -b 16 "$tmp/music.wav" synth "$2" sine "$1" vol 0.5
  lame --quiet --noreplaygain -m m -b 32 "$tmp/music.wav" "$3"
}
loop() {  # loop HZ FILE: one second of whole cycles
  mkdir -p "$(dirname "$2")"
  sox -q -R -D -n -r 44100 -c 1 -b 16 "$tmp/loop.wav" synth 1 sine "$1" vol 0.5
  lame --quiet --noreplaygain -m m -b 64 "$tmp/loop.wav" "$2"
}
voice() {  # voice SECONDS FILE
  mkdir -p "$(dirname "$2")"
  sox -q -R -D -n -r 8000 -c 1 -b 16 "$2" synth "$1" sine 1000 vol 0.5
}

d="$scenarios/mix_duck_under_voice/userfiles/SD/AB12x"
music 440 4 "$d/1_loop.mp3"; voice 1 "$d/2_voice.wav"; voice 1 "$d/3_voice.wav"

# Six seconds of music, so that no loop restarts in the middle of a fade.
d="$scenarios/mix_duck_fades/userfiles/SD/AB12x"
music 440 6 "$d/1_loop.mp3"; music 660 6 "$d/2_loop.mp3"; voice 2.5 "$d/2_voice.wav"
: >"$d/3_fadeout"; voice 2 "$d/3_voice.wav"

d="$scenarios/mix_duck_pause/userfiles/SD/AB12x"
music 440 4 "$d/1_loop.mp3"; voice 3 "$d/2_voice.wav"

d="$scenarios/mix_seamless_loop/userfiles/SD/AB12x"
loop 441 "$d/1_loop.mp3"; loop 600 "$d/2_amb_loop.mp3"

for s in mix_hostile_file mix_player_off mix_removed_between_missions; do
  d="$scenarios/$s/userfiles/SD/AB12x"
  music 440 4 "$d/1_loop.mp3"; voice 1 "$d/2_voice.wav"
done
d="$scenarios/mix_removed_between_missions/userfiles/SD/CD34y"
music 440 4 "$d/1_loop.mp3"; voice 1 "$d/2_voice.wav"

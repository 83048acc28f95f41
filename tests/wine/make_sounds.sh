#!/usr/bin/env bash
# Makes the cue files of the Wine scenarios with Debian's sox and lame, into
# scenarios/<name>/game/userfiles/SD/AB12x/. Every file is small: WAVs are
# 8000 Hz mono 16-bit PCM, MP3s 22050 Hz mono 32 kbit/s (one 44100 Hz
# stereo effect) with an ID3v2 tag at the start (lame --add-id3v2), so the
# in-memory route would take them. Run it from anywhere; it rewrites those folders.
#
# Lengths are chosen for what each scenario must see, not for listening:
# ALSA's null device finishes waveOut buffers about 4 times faster than real
# time, while Wine's mpegvideo driver plays MP3s in real time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same settings every time, so the files come out byte for byte alike.
tone() {  # tone OUT SECONDS SYNTH...
  local file=$1 seconds=$2
  shift 2
  sox -q -R -D -n -r 8000 -c 1 -b 16 -t wavpcm "$file" synth "$seconds" "$@" gain -n -6 fade t 0.01 "$seconds" 0.01
}
mp3() {  # mp3 OUT SECONDS TITLE SYNTH...
  local file=$1 seconds=$2 title=$3
  shift 3
  sox -q -R -D -n -r 22050 -c 1 -b 16 "$work/mp3.wav" synth "$seconds" "$@" gain -n -6 fade t 0.01 "$seconds" 0.01
  lame --quiet --noreplaygain -m m -b 32 --add-id3v2 --tt "$title" "$work/mp3.wav" "$file"
}
folder() {  # folder SCENARIO: a fresh sound folder for mission AB12x
  local dir="$here/scenarios/$1/game/userfiles/SD/AB12x"
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "$dir"
}

# A narration one-shot long enough that the voice line of its stage must
# queue behind it, and that a host can see it still playing half a second
# after it started (12 s of sound, about 3 s on the null device), the voice
# line, and the next stage's voice line.
d=$(folder wav_cue)
tone "$d/1.wav" 12 sine 440
tone "$d/1_voice.wav" 1 sine 660
tone "$d/2_voice.wav" 1 sine 550

# A tagged MP3 one-shot, a WAV voice line queued behind it, and an MP3
# effect that plays beside the one-shot.
d=$(folder mp3_cue)
mp3 "$d/1.mp3" 2 "Wine narration" sine 330
tone "$d/1_voice.wav" 1 sine 660
mp3 "$d/1_sfx.mp3" 1 "Wine effect" square 150

# The same for MCI without its MPEG driver, where both MP3s are decoded in
# memory: a one-shot long enough to be seen still playing (12 s, about 3 s
# on the null device), and an effect in the other common layout, 44100 Hz
# stereo, so that both channel counts reach the device's format.
d=$(folder mp3_without_mpegvideo)
mp3 "$d/1.mp3" 12 "Wine narration" sine 330
tone "$d/1_voice.wav" 1 sine 660
sox -q -R -D -n -r 44100 -c 2 -b 16 "$work/stereo.wav" synth 1 square 150 sine 300 gain -n -6 fade t 0.01 1 0.01
lame --quiet --noreplaygain -m j -b 96 --resample 44.1 --add-id3v2 --tt "Wine stereo effect" "$work/stereo.wav" "$d/1_sfx.mp3"

# Music and ambience that loop, both still playing when the DLL is freed,
# a later stage's one-shot, and a stage that stops everything (a marker:
# only its name matters).
d=$(folder unload_while_playing)
mp3 "$d/1_loop.mp3" 1 "Wine loop" sine 220
tone "$d/1_amb_loop.wav" 1 brownnoise
tone "$d/2.wav" 1 sine 880
: >"$d/3_stopall"

# Held by the game's pause: a long narration through MCI, then a long WAV
# narration on waveOut, each with its stage's voice line queued behind it;
# a looping music track for the radio slider; a stage that stops everything.
# A long tagged MP3 that MCI cannot open and a long WAV, each streamed
# through its channel's ring to its end, with the game paused and a slider
# moved on the way; a voice line queued behind each starts only after it.
d=$(folder ring_to_the_end)
mp3 "$d/1.mp3" 12 "Wine streamed narration" sine 330
tone "$d/1_voice.wav" 1 sine 660
tone "$d/2.wav" 12 sine 440
tone "$d/2_voice.wav" 1 sine 550

d=$(folder pause_and_sliders)
mp3 "$d/1.mp3" 10 "Wine held narration" sine 330
tone "$d/1_voice.wav" 1 sine 660
tone "$d/2.wav" 12 sine 440
tone "$d/2_voice.wav" 1 sine 550
mp3 "$d/3_loop.mp3" 1 "Wine loop" sine 220
: >"$d/4_stopall"

# A mission with its own mix: an untagged MP3 music loop that the mix has
# played seamlessly (decoded on waveOut) and a voice line under which it is
# ducked through the samples; a music one-shot (MCI, as one-shots stay) and a
# voice line under which MCI is sent the ducked volume; a stage that stops
# everything. The mix file names one key the plugin does not know.
d=$(folder mission_mix)
sox -q -R -D -n -r 22050 -c 1 -b 16 "$work/loop.wav" synth 1 sine 220 gain -n -6
lame --quiet --noreplaygain -m m -b 32 "$work/loop.wav" "$d/1_loop.mp3"
tone "$d/1_voice.wav" 1 sine 660
mp3 "$d/2_.mp3" 3 "Wine music" sine 330
tone "$d/2_voice.wav" 1 sine 550
: >"$d/3_stopall"
printf '[Mix]\r\nMusic=800\r\nMusicUnderVoice=250\r\nDuckFadeMs=300\r\nSeamlessMp3Loops=1\r\nReverb=1\r\n' \
  >"$d/KAVRI_SoundTether_Mix.ini"

#!/usr/bin/env bash
# Makes the seed corpus of every fuzz target, with Debian's sox and lame and
# from the project's own scenarios and INI files: small, valid inputs of
# every kind a target reads, which the fuzzer then mutates.
# Usage: make_seeds.sh OUTDIR   (one folder per target under it)
set -euo pipefail
out=$1
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for t in wav_route_fuzzer mp3_route_fuzzer settings_fuzzer scenario_fuzzer tracker_fuzzer sim_audio_fuzzer; do
  rm -rf "${out:?}/$t"
  mkdir -p "$out/$t"
done

# WAVs: every sample format the WAV player takes or refuses, a few ms each.
wav() {  # wav NAME SOX_OPTIONS...
  local name=$1
  shift
  sox -R -q -D -n "$@" "$tmp/$name.wav" synth 0.01 sine 440 vol 0.5
  cp "$tmp/$name.wav" "$out/wav_route_fuzzer/"
  cp "$tmp/$name.wav" "$out/sim_audio_fuzzer/"
}
wav pcm8_mono_8k -r 8000 -c 1 -b 8
wav pcm16_stereo_44k -r 44100 -c 2 -b 16
wav pcm24_stereo_48k -r 48000 -c 2 -b 24
wav pcm32_mono_96k -r 96000 -c 1 -b 32 -e signed-integer
wav float32_mono_44k -r 44100 -c 1 -b 32 -e floating-point
wav float64_mono_22k -r 22050 -c 1 -b 64 -e floating-point
wav pcm16_six_channels -r 48000 -c 6 -b 16
wav ulaw_mono_8k -r 8000 -c 1 -e u-law
wav adpcm_mono_8k -r 8000 -c 1 -e ms-adpcm
wav pcm16_192k -r 192000 -c 1 -b 16
wav pcm16_7999 -r 7999 -c 1 -b 16

# MP3s: the kinds the decoder meets, a fraction of a second each, with lame's
# ID3v2 tag. The MP3 route's target puts "ID3" in front of its inputs.
mp3() {  # mp3 NAME RATE CHANNELS LAME_OPTIONS...
  local name=$1 rate=$2 channels=$3
  shift 3
  sox -R -q -D -n -r "$rate" -c "$channels" -b 16 "$tmp/src.wav" synth 0.15 sine 300-2000 vol 0.4
  lame --quiet --add-id3v2 --tt Seed "$@" "$tmp/src.wav" "$tmp/$name.mp3"
  tail -c +4 "$tmp/$name.mp3" > "$out/mp3_route_fuzzer/$name"
  cp "$tmp/$name.mp3" "$out/sim_audio_fuzzer/"
}
mp3 cbr_44k 44100 2 -b 128
mp3 vbr_44k_xing 44100 2 -V 4
mp3 cbr_48k_mono 48000 1 -b 64
mp3 mpeg2_22k 22050 2 -b 32
mp3 mpeg25_8k 8000 1 -b 16
mp3 free_format 44100 2 --freeformat -b 320
mp3 no_info_frame 32000 2 -t -b 96

# INI files: every key, and the project's own.
cat > "$out/settings_fuzzer/every_key.ini" <<'INI'
[Audio]
Code=AUTO
FallbackCode=KAVRI
AutoPlay=1
AutoWithoutMission=0
PollMs=50
LogMissingTracks=0
MissionEndGraceMs=5000
[Playback]
PreventDuplicatePlayback=1
PlainNumbersAsOneShots=1
DebounceObjectiveRollback=1
QueueNarration=1
PreventMusicCrossfadeEcho=1
[Formats]
PreferWav=1
[Volumes]
Music=850
Voice=1000
SFX=850
Ambience=700
[Transitions]
EnableFades=0
CrossfadeMs=700
FadeOutMs=900
FadeInMs=500
[Advanced]
MissionGlobal=409
ObjectiveGlobal=9903
CodeGlobal=9905
ObjectiveOffset=1
[Sync]
AutoAlignFirstObjective=1
CodeSettlingMs=250
RetryIntervalMs=750
RetryWindowMs=18000
[Game]
PauseWithGame=1
FollowGameVolume=1
MissionMix=1
[MissionOffsets]
AB12x=0
INI
n=0
for ini in "$root"/examples/demo/KAVRI_SoundTether.ini "$root"/tests/scenarios/*/KAVRI_SoundTether.ini \
           "$root"/tests/scenarios/*/ini/*.ini; do
  [ -f "$ini" ] && cp "$ini" "$out/settings_fuzzer/project_$((n += 1)).ini"
done
# The mission mix files of the scenarios, hostile ones included (the target
# reads every input as a mix file too).
for ini in "$root"/tests/scenarios/mix_*/userfiles/SD/*/KAVRI_SoundTether_Mix.ini \
           "$root"/tests/scenarios/mix_*/mixes/*.ini; do
  [ -f "$ini" ] && cp "$ini" "$out/settings_fuzzer/mix_$((n += 1)).ini"
done

# Scenarios: the project's own (their sound files are not there, so puts of
# them are refused), and short ones that use the target's two sources.
n=0
for s in "$root"/examples/demo/scenario.txt "$root"/tests/scenarios/*/scenario.txt; do
  cp "$s" "$out/scenario_fuzzer/project_$((n += 1)).txt"
done
cat > "$out/scenario_fuzzer/puts_and_faults.txt" <<'TXT'
0     mission 1
0     code SD/AB12x
0     objective 0
100   put userfiles/SD/AB12x/1_.wav voice.wav
100   put userfiles/SD/AB12x/2_loop.mp3 sounds/late.mp3
2000  objective 1
2500  fail mci-open *.mp3
3000  objective 2
4000  press F10
4500  press F11
5000  heal
5000  fail waveout-open
6000  remove userfiles/SD/AB12x/1_.wav
7000  objective 0
9000  mission 0
20000 end
TXT
cat > "$out/scenario_fuzzer/globals_and_keys.txt" <<'TXT'
# every event once
0    global 409 1
0    code SD\CD34y
0    objective 5
10   keydown F10
60   keyup F10
70   code
80   fail decoder-alloc-above 1000
90   fail file-read *.wav
100  heal file-read *.wav
1500 end
TXT

# Tracker records: a start tick, then per pass the mission flag, the
# objective, 8 code bytes, the time step and the keys, pause and menu bits
# (perl packs them).
tracker_seed() {  # tracker_seed NAME START_TICK then lines "FLAG OBJECTIVE CODE STEP KEYS" on stdin
  perl -e '
    binmode STDOUT;
    print pack("V", $ARGV[0]);
    while (<STDIN>) {
      my ($flag, $objective, $code, $step, $keys) = split;
      $code = "" if $code eq "-";
      print pack("c l< a8 v C", $flag, $objective, $code, $step, $keys);
    }' "$2" > "$out/tracker_fuzzer/$1"
}
mission() {  # mission CODE FIRST LAST: objectives one by one, F10 and F11, the end and the grace time
  local o p
  for ((o = $2; o <= $3; o++)); do
    for ((p = 0; p < 6; p++)); do echo "1 $o $1 400 0"; done
  done
  printf '1 %s %s 50 %s\n' "$3" "$1" 1 "$3" "$1" 0 "$3" "$1" 2 "$3" "$1" 0
  for ((p = 0; p < 14; p++)); do echo "0 $3 $1 500 0"; done
}
mission SD/AB12x 0 13 | tracker_seed zero_based 1000000
mission SD/CD34y 1 9 | tracker_seed across_the_tick_wrap 4294960000
mission 'SD\KAVRI' 3 6 | tracker_seed fallback_code 5000
{
  for o in 1 2 3 2 2 2 2 1 5 4 6; do for ((p = 0; p < 4; p++)); do echo "1 $o SD/AB12x 150 0"; done; done
  for ((p = 0; p < 4; p++)); do echo "1 6 SD/CD34y 100 1"; done
  for ((p = 0; p < 4; p++)); do echo "1 7 - 100 0"; done
} | tracker_seed rollbacks_and_code_switch 77777
{
  for o in 0 1 2; do for ((p = 0; p < 4; p++)); do echo "1 $o SD/AB12x 300 0"; done; done
  for ((p = 0; p < 8; p++)); do echo "1 3 SD/AB12x 500 4"; done
  for ((p = 0; p < 2; p++)); do echo "1 3 SD/AB12x 200 6"; done
  for ((p = 0; p < 4; p++)); do echo "1 3 SD/AB12x 300 8"; done
  for ((p = 0; p < 6; p++)); do echo "1 4 SD/AB12x 300 0"; done
} | tracker_seed paused_and_menu 123456

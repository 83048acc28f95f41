#!/usr/bin/env bash
# check on a folder made here from generated sound (sox, espeak-ng, lame)
# with one case of every finding: each is reported with its fix in the text
# and in the JSON, and the loudness agrees with an independent meter
# (ffmpeg's ebur128 filter) within 0.1 LU, on the standard's own test signal
# (a 1 kHz stereo sine at -23 dBFS reads -23 LUFS) and on voice and music.
# Usage: check_findings_test.sh SOUNDTETHER_SIM NODE SCRATCH_DIR
set -u
sim=$1 node=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir/game/userfiles/SD/AB12x" "$dir/ini"
sd=$dir/game/userfiles/SD/AB12x
fail=0
say() { echo "FAIL $*"; fail=1; }
quiet() { "$@" >/dev/null 2>&1 || say "could not make a sound: $*"; }

printf '[Transitions]\r\nEnableFades=1\r\n' >"$dir/game/KAVRI_SoundTether.ini"
# Stage 1: a loud music loop, and a voice line far below it.
quiet sox -n -r 44100 -c 2 -t wav "$dir/music.wav" synth 6 pinknoise tremolo 2 40 gain -9
quiet lame --quiet --add-id3v2 "$dir/music.wav" "$sd/1_loop.mp3"
quiet espeak-ng -w "$dir/voice.wav" "Get to the car before they see you"
quiet sox "$dir/voice.wav" "$sd/1_voice.wav" gain -30
# Stage 2: WAV music with fades on; an ambience loop that ends in silence.
quiet sox -n -r 22050 -c 1 -b 16 "$sd/2_.wav" synth 3 sine 220 gain -12
quiet sox -n -r 22050 -c 1 -b 16 "$sd/2_amb_loop.wav" synth 2 sine 330 gain -14 pad 0 0.3
# Stage 3: mu-law, which only MCI waveaudio plays; the standard's test sine.
quiet sox -n -r 8000 -c 1 -e mu-law "$sd/3_sfx.wav" synth 2 sine 500 gain -10
quiet sox -n -r 48000 -c 2 -b 16 "$sd/3_voice.wav" synth 10 sine 1000 gain -23
# Stage 4: cue names an edit or two from real ones.
cp "$sd/1_loop.mp3" "$sd/4_vocie.mp3"
cp "$sd/2_.wav" "$sd/4_amb loop.wav"
# Stages 5 to 7: an empty file, and sound in the other format's clothes.
: >"$sd/5_voice.wav"
cp "$sd/1_loop.mp3" "$sd/6_sfx.wav"
cp "$sd/1_voice.wav" "$sd/7_voice.mp3"
# Stages 8 to 10: a long WAV, which streams from its file; two sines in
# phase whose sum clips; 9 before 10, and 10 beyond a 9-objective mission.
quiet sox -n -r 44100 -c 2 -b 16 "$sd/8_amb.wav" synth 8 brownnoise gain -20
quiet sox -n -r 44100 -c 1 -b 16 "$sd/9_sfx.wav" synth 2 sine 441 gain -3
cp "$sd/9_sfx.wav" "$sd/9_voice.wav"
cp "$sd/2_.wav" "$sd/10_voice.wav"

"$sim" check --game-dir "$dir/game" --objectives 9 AB12x >"$dir/check.txt" 2>"$dir/err"
[ $? -eq 1 ] || say "check: status not 1: $(cat "$dir/err")"
"$sim" check --json --game-dir "$dir/game" --objectives 9 AB12x >"$dir/check.json" 2>"$dir/err"

# Each finding as the text says it: PATTERN (a line of the text).
while IFS= read -r pattern; do
  [ -n "$pattern" ] && { grep -qE -- "$pattern" "$dir/check.txt" || say "text lacks: $pattern"; }
done <<'FINDINGS'
1_voice\.wav \(voice, -[0-9.]+ LUFS as it plays\) is [0-9.]+ LU below the music userfiles/SD/AB12x/1_loop\.mp3 .*: raise the file by [0-9.]+ dB.*, or lower Music in the INI's \[Volumes\] from 850 to [0-9]+$
! a WAV cannot fade \(EnableFades is on\).*export it as an MP3 to fade
! a loop with 0\.000 s of silence at its start and 0\.3[0-9]* s at its end: each pass leaves a gap; trim the silence
! MCI waveaudio plays it at its recorded level: the Volumes settings and the game's sliders do not change it; export it as an MP3
'_vocie\.mp3' after the stage number is no cue name the plugin asks for: did you mean _voice\? rename it to 4_voice\.mp3
'_amb loop\.wav' after the stage number is no cue name the plugin asks for: did you mean _amb_loop\? rename it to 4_amb_loop\.wav
! empty file: it holds no sound at all
! holds MP3 data: rename it to 6_sfx\.mp3
! holds RIFF/WAVE data: rename it to 7_voice\.wav
! stage 10 is beyond the mission: its 9 objectives reach stages 1-9
! the stage's mix clips: its true peak reaches \+3\.0 dBTP, first at 0\.0 s after the stage starts; lower the files that sound together by 3\.0 dB$
^  mission: 9 objectives, stages 1-9 \(offset by the automatic alignment\)$
^  objectives with no sound: stages 4, 5, 6$
^      loudness -23\.0 LUFS, range 0\.0 LU, true peak -23\.0 dBTP$
FINDINGS
grep -q 'smaller than 44 bytes' "$dir/check.txt" && say "the empty file is still 'smaller than 44 bytes'"
order=$(grep -oE '^  userfiles/SD/AB12x/[0-9]+' "$dir/check.txt" | grep -oE '[0-9]+$' | uniq | tr '\n' ' ')
[ "$order" = "1 2 3 4 5 6 7 8 9 10 " ] || say "files not in numeric order: $order"

"$node" -e '
  const c = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const file = p => c.files.find(f => f.path === "userfiles/SD/AB12x/" + p) || {};
  const has = (list, text) => (list || []).some(x => x.includes(text));
  const want = (ok, what) => { if (!ok) throw new Error(what); };
  want(file("4_vocie.mp3").rename_to === "4_voice.mp3", "rename_to of 4_vocie.mp3");
  want(file("4_amb loop.wav").rename_to === "4_amb_loop.wav", "rename_to of 4_amb loop.wav");
  want(file("6_sfx.wav").rename_to === "6_sfx.mp3" && file("7_voice.mp3").rename_to === "7_voice.wav", "rename_to of the disguised");
  want(has(file("5_voice.wav").problems, "empty file"), "the empty file");
  want(has(file("2_.wav").warnings, "cannot fade") && has(file("2_amb_loop.wav").warnings, "each pass leaves a gap"), "WAV music and loop gap");
  want(has(file("3_sfx.wav").warnings, "MCI waveaudio"), "waveaudio");
  want(!has(file("8_amb.wav").warnings, "memory"), "a long WAV streams from its file: no memory warning");
  want(has(file("10_voice.wav").problems, "beyond the mission") && file("10_voice.wav").plays === false, "beyond the mission");
  want(c.mission && c.mission.objectives === 9 && c.mission.first_stage === 1 &&
       JSON.stringify(c.mission.stages_without_sound) === "[4,5,6]", "the mission");
  const s1 = c.stages.find(s => s.stage === 1), s10 = c.stages.find(s => s.stage === 10);
  want(s1 && has(s1.warnings, "lower Music") && s10 && s10.beyond_mission === true, "stage findings");
  const sine = file("3_voice.wav");
  want(Math.abs(sine.lufs + 23) <= 0.05 && sine.lra === 0 && Math.abs(sine.true_peak_dbtp + 23) <= 0.05, "the test sine");
  want(file("5_voice.wav").lufs === undefined || file("5_voice.wav").lufs === null, "an empty file has no loudness");
  for (const f of c.files) for (const k of ["rename_to", "warnings"]) want(k in f, f.path + " lacks " + k);
' "$dir/check.json" || say "check --json: a finding is missing (above)"

# The loudness beside ffmpeg's meter: integrated loudness within 0.1 LU (ffmpeg
# prints tenths), on the test sine, a voice and MP3 music.
for name in 3_voice.wav 1_voice.wav 1_loop.mp3 2_amb_loop.wav; do
  theirs=$(ffmpeg -hide_banner -nostats -i "$sd/$name" -af ebur128=peak=true -f null - 2>&1 |
           awk '/Integrated loudness:/ { getline; print $2 }')
  ours=$("$node" -e '
    const c = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    console.log(c.files.find(f => f.path.endsWith("/" + process.argv[2])).lufs);' "$dir/check.json" "$name")
  awk -v a="$ours" -v b="$theirs" 'BEGIN { d = a - b; exit !(b != "" && d <= 0.1001 && d >= -0.1001) }' ||
    say "$name: $ours LUFS here, ffmpeg $theirs"
done

# The INI as its author wrote it: a byte-order mark hides the first section;
# a note after Code becomes part of the value, and is the one finding.
mkdir -p "$dir/ini/userfiles/SD/AB12x"
cp "$sd/2_.wav" "$dir/ini/userfiles/SD/AB12x/1_.wav"
printf '\xef\xbb\xbf[Audio]\r\nFallbackCode=AB12x\r\nAutoPlay=1\r\n[Formats]\r\nPreferWav=1\r\n' >"$dir/ini/KAVRI_SoundTether.ini"
"$sim" check --game-dir "$dir/ini" AB12x >"$dir/bom.txt" 2>&1
grep -q "note: KAVRI_SoundTether.ini begins with a UTF-8 byte-order mark: the plugin never sees its first section, \[Audio\], so its keys (FallbackCode, AutoPlay) keep their defaults" "$dir/bom.txt" ||
  say "the byte-order mark: $(cat "$dir/bom.txt")"
printf '[Audio]\r\nCode=AUTO ; read from game\r\n' >"$dir/ini/KAVRI_SoundTether.ini"
"$sim" check --game-dir "$dir/ini" AB12x >"$dir/note.txt" 2>&1
grep -q "note: the INI's Code=AUTO ;  holds a note after the value: the plugin reads the whole text up to 7 characters, 'AUTO ; ', as the Code" "$dir/note.txt" ||
  say "the inline note: $(cat "$dir/note.txt")"
[ "$(grep -c 'note:' "$dir/note.txt")" = 1 ] || say "the inline note comes with a second finding: $(cat "$dir/note.txt")"
grep -q 'none of the five sound roots' "$dir/note.txt" && say "the inline note still blames the sound roots"

# A per-mission offset moves the stages the objectives reach.
printf '[MissionOffsets]\r\nAB12x=0\r\n' >"$dir/ini/KAVRI_SoundTether.ini"
"$sim" check --game-dir "$dir/ini" --objectives 2 AB12x >"$dir/offset.txt" 2>&1
grep -q '^  mission: 2 objectives, stages 0-1 (offset by MissionOffsets AB12x=0)$' "$dir/offset.txt" &&
  grep -q '^  objectives with no sound: stage 0$' "$dir/offset.txt" || say "the per-mission offset: $(cat "$dir/offset.txt")"

[ $fail -eq 0 ] && echo "ok"
exit $fail

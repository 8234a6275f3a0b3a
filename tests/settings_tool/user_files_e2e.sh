#!/bin/sh
# tests/settings_tool: vantlow-settings as a user meets it, beside a copy of vantlow with a
# scratch home: `path` names the file vantlow reads (vantlow --help agrees) in each
# environment, alone on standard output; `edit` with a scripted editor installs a good
# edit in the encoding of its place (UTF-8 in ~/.config unless the file is UTF-16LE
# already, UTF-16LE beside the executable), refuses a bad one and asks again on a
# terminal, and leaves an unchanged file alone; `autostart`
# writes and removes a valid desktop entry; `check` without --screen takes the handset's
# screen without DISPLAY and the X screen on a private Xvfb.
#
#   user_files_e2e.sh TOOL VANTLOW ROOT
set -u
tool=$1
vantlow=$2
root=$3
. "$root/tests/lib/live_run.sh"
umask 022
unset XDG_CONFIG_HOME WAYLAND_DISPLAY DISPLAY VISUAL EDITOR VANTLOW_VIEW VANTLOW_SCREEN
failures=0
problem() {
    echo "FAIL: $*"
    [ -f "$work/out" ] && sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
}

copy_vantlow
cp "$tool" "$work/bin/vantlow-settings" || fail "cannot copy $tool"
settings=$work/bin/vantlow-settings
export HOME="$work/home"
mkdir -p "$HOME" "$work/tmp"
export TMPDIR="$work/tmp"
cd "$work" || exit 1
user_file=$HOME/.config/vantlow/vantlow.ini

# ---- path: a table of environments; vantlow itself names the same file.
# path_case FILE REASON [VAR=VALUE | -u VAR]...
path_case() {
    want=$1 why=$2
    shift 2
    env "$@" "$settings" path > path.out 2> out || problem "path exits $? with $*"
    # The path alone, as "$EDITOR" "$(vantlow-settings path)" wants it; the rest on stderr.
    [ "$(cat path.out)" = "$want" ] || problem "path with '$*' prints '$(cat path.out)', not $want alone"
    grep -qF -- "$why" out || problem "path with '$*' does not say on standard error: $why"
    live=$(env "$@" "$work/bin/vantlow" --help | LC_ALL=C sed -n 's/^Settings file: \([^ ]*\).*/\1/p')
    [ "$live" = "$want" ] || problem "with '$*' vantlow reads '$live', path says $want"
}
path_case "$user_file" "in ~/.config (XDG_CONFIG_HOME is not set); not there yet" -u XDG_CONFIG_HOME
path_case "$work/cfg/vantlow/vantlow.ini" 'in $XDG_CONFIG_HOME' XDG_CONFIG_HOME="$work/cfg"
path_case "$user_file" "XDG_CONFIG_HOME is not an absolute path" XDG_CONFIG_HOME=cfg
path_case "$work/bin/vantlow.ini" "beside the executable (no home folder)" -u HOME
# Folders the program cannot be told as they are still name the real file, said plainly.
latin1_home=$(printf '%s/j\366rg' "$work")
path_case "$latin1_home/.config/vantlow/vantlow.ini" "in ~/.config (XDG_CONFIG_HOME is not set); not there yet" \
    HOME="$latin1_home"
[ "$(wc -l < out)" -eq 1 ] || problem "path says more than why for a Latin-1 home"
long_config=$work/$(printf '%090d/%090d/%090d' 1 2 3)
path_case "$long_config/vantlow/vantlow.ini" 'in $XDG_CONFIG_HOME' XDG_CONFIG_HOME="$long_config"
[ "$(wc -l < out)" -eq 1 ] || problem "path says more than why for a long XDG_CONFIG_HOME"
mkdir -p "${user_file%/*}"
printf 'WindowLeft=200\n' > "$user_file"
path_case "$user_file" "it is there" -u XDG_CONFIG_HOME
grep -q "UTF-8" out && problem "path warns of a UTF-8 file, which vantlow reads"
printf 'WindowLeft=200 ; caf\351\n' > "$user_file"
path_case "$user_file" "it is there" -u XDG_CONFIG_HOME
grep -q "8-bit.*vantlow-settings edit" out || problem "path does not name an 8-bit file's encoding and fix"
write_settings "$work/bin/vantlow.ini" "WindowLeft=10"
path_case "$work/bin/vantlow.ini" "beside the executable (a portable copy)" XDG_CONFIG_HOME="$work/cfg"
rm -rf "$work/bin/vantlow.ini" "$HOME/.config"
expect_status() { # STATUS COMMAND...
    want=$1
    shift
    "$@" > out 2>&1
    got=$?
    [ "$got" -eq "$want" ] || problem "$* exits $got, not $want"
}
expect_status 2 "$settings" path now

# ---- edit with a scripted editor. Each call keeps what it was given as given.N and
# then does the Nth line of the plan: "keep", "fail", or a file to save in its place.
mkdir -p edits
cat > edits/editor.sh <<'SCRIPT'
#!/bin/sh
edits=$1
n=$(($(cat "$edits/count" 2>/dev/null || echo 0) + 1))
echo "$n" > "$edits/count"
cp "$2" "$edits/given.$n"
action=$(sed -n "${n}p" "$edits/plan")
case $action in
    keep) ;;
    fail) exit 3 ;;
    *) cp "$edits/$action" "$2" ;;
esac
SCRIPT
export EDITOR="sh $work/edits/editor.sh $work/edits"
plan() {
    rm -f edits/count edits/given.*
    printf '%s\n' "$@" > edits/plan
}
# The settings file as the program reads it, made independently of the tool.
as_settings() { # FILE LINES...
    out_file=$1
    shift
    { printf '\377\376'; printf '%s\r\n' "$@" | iconv -f UTF-8 -t UTF-16LE; } > "$out_file"
}
printf '; mine\nWindowLeft=300\nColorBG=FF0000\n' > edits/good.txt
as_settings good.ini "; mine" "WindowLeft=300" "ColorBG=FF0000"
printf 'WindowLeft=250\n' > edits/good2.txt
printf 'WindowLeft=300\nFrobnicate=1\n' > edits/bad.txt
printf 'WindowWidth=5000\n' > edits/wide.txt
same_file() { cmp -s "$1" "$2" || problem "$3"; }
unchanged_since() { # SNAPSHOT: the file's bytes, inode and time are as they were
    cmp -s "$1" "$user_file" && [ "$(stat -c '%i %y' "$user_file")" = "$(cat "$1.stat")" ] ||
        problem "the settings file changed"
}
snapshot() { cp "$user_file" "$1" && stat -c '%i %y' "$user_file" > "$1.stat"; }

# A new file in ~/.config is UTF-8, as Linux tools read it.
plan good.txt
expect_status 0 "$settings" edit < /dev/null
same_file edits/given.1 "$root/examples/vantlow.ini.txt" "edit without a file does not start from the example"
same_file "$user_file" edits/good.txt "a good edit is not installed as UTF-8 with LF"
grep -q "^Installed .* as UTF-8 text with LF line ends\.$" out || problem "edit does not say it installed UTF-8"
[ "$(stat -c %a "$HOME/.config" "${user_file%/*}" "$user_file" | tr '\n' ' ')" = "700 700 644 " ] ||
    problem "made folders and file have modes $(stat -c %a "$HOME/.config" "${user_file%/*}" "$user_file")"
[ "$(ls -A "${user_file%/*}")" = vantlow.ini ] || problem "edit left $(ls -A "${user_file%/*}") beside the file"
[ -z "$(ls -A "$TMPDIR")" ] || problem "edit left $(ls -A "$TMPDIR") in TMPDIR"

snapshot before.ini
plan keep
expect_status 0 "$settings" edit < /dev/null
grep -q "unchanged; nothing installed" out || problem "an unchanged edit does not say so"
same_file edits/given.1 edits/good.txt "edit does not offer the settings as UTF-8 text with LF"
unchanged_since before.ini

# A bad edit on a terminal: the findings, the question, and the same copy edited again.
plan bad.txt good2.txt
printf 'y\n' | script -qec "'$settings' edit" /dev/null > out 2>&1
[ $? -eq 0 ] || problem "bad then good edit does not exit 0"
grep -q "Frobnicate.*is no key" out || problem "the bad line is not shown"
grep -qF "Edit again? [Y/n]" out || problem "no question on a terminal"
same_file edits/given.2 edits/bad.txt "the second edit does not start from the first one's text"
same_file "$user_file" edits/good2.txt "the corrected edit is not installed"

snapshot before.ini
for no in n N; do
    plan bad.txt good2.txt
    printf '%s\n' "$no" | script -qec "'$settings' edit" /dev/null > out 2>&1
    [ $? -eq 1 ] || problem "a bad edit given up with $no does not exit 1"
    [ "$(cat edits/count)" = 1 ] || problem "the editor ran again after $no"
    grep -q "Nothing installed;" out || problem "$no does not say nothing was installed"
    unchanged_since before.ini
done

plan bad.txt
expect_status 1 "$settings" edit < /dev/null
grep -q "no terminal" out || problem "without a terminal the refusal does not say why"
grep -q "Edit again" out && problem "asked without a terminal"
plan fail
expect_status 1 "$settings" edit < /dev/null
grep -q "ended with status 3; nothing installed" out || problem "a failed editor is not named"
unchanged_since before.ini
[ -z "$(ls -A "$TMPDIR")" ] || problem "refused edits left $(ls -A "$TMPDIR") in TMPDIR"

plan wide.txt
expect_status 0 "$settings" edit < /dev/null
grep -q "Warnings.*" out && grep -q "uses 480" out || problem "a value brought into range is not warned of"
grep -q "^Installed" out || problem "an edit with warnings only is not installed"

# A file vantlow misreads becomes UTF-8 even when its text stays; a UTF-16LE file and
# UTF-8 with its mark keep their encodings.
printf 'WindowLeft=200 ; caf\351\r\n' > "$user_file"
printf 'WindowLeft=200 ; caf\303\251\n' > converted.txt
plan keep
expect_status 0 "$settings" edit < /dev/null
grep -q "as UTF-8 text with LF line ends, converted from 8-bit" out || problem "an 8-bit file is not said to be converted"
same_file "$user_file" converted.txt "an unchanged 8-bit file is not converted to UTF-8"
as_settings "$user_file" "WindowLeft=200"
plan good.txt
expect_status 0 "$settings" edit < /dev/null
same_file "$user_file" good.ini "a UTF-16LE file in ~/.config does not stay UTF-16LE"
grep -q "as UTF-16LE text with CR LF line ends" out || problem "edit does not say it installed UTF-16LE"
printf '\357\273\277WindowLeft=200\r\n' > "$user_file"
printf '\357\273\277WindowLeft=250\n' > marked.txt
plan good2.txt
expect_status 0 "$settings" edit < /dev/null
same_file "$user_file" marked.txt "UTF-8 with its mark does not keep the mark"
# A portable copy's file beside the executable is the handset's: UTF-16LE, converted
# from UTF-8 even when its text stays.
printf 'WindowLeft=200\n' > "$work/bin/vantlow.ini"
as_settings portable.ini "WindowLeft=200"
plan keep
expect_status 0 "$settings" edit < /dev/null
grep -q "^Installed $work/bin/vantlow.ini as UTF-16LE text with CR LF line ends, as a handset reads it, converted from UTF-8" out ||
    problem "the portable copy's file is not said to be converted to UTF-16LE"
same_file "$work/bin/vantlow.ini" portable.ini "the portable copy's file is not installed as UTF-16LE"
rm "$work/bin/vantlow.ini"

# VISUAL comes first; neither its arguments nor the names of folders reach the shell as
# text, and a settings file kept elsewhere through a link stays there.
mkdir -p dotfiles
printf 'WindowLeft=200\n' > dotfiles/vantlow.ini
rm "$user_file"
ln -s "$work/dotfiles/vantlow.ini" "$user_file"
odd_tmp="$work/tmp dir \$(touch $work/pwned); \`touch $work/pwned\`"
mkdir -p "$odd_tmp"
plan good.txt
TMPDIR="$odd_tmp" VISUAL="$EDITOR" EDITOR=false expect_status 0 "$settings" edit < /dev/null
[ -e "$work/pwned" ] && problem "a folder's name ran as a command"
[ -L "$user_file" ] || problem "the link to the settings file was replaced"
same_file dotfiles/vantlow.ini edits/good.txt "the linked file is not the edited one"
[ -z "$(ls -A "$odd_tmp")" ] || problem "edit left $(ls -A "$odd_tmp")"
expect_status 2 "$settings" edit now

# ---- autostart.
entry=$HOME/.config/autostart/vantlow.desktop
validate() {
    command -v desktop-file-validate > /dev/null || return 0
    desktop-file-validate "$1" > out 2>&1 || problem "desktop-file-validate refuses $1"
}
expect_status 0 "$settings" autostart
grep -q "autostart is off" out || problem "autostart does not say it is off"
expect_status 0 "$settings" autostart on
grep -qx "Exec=$work/bin/vantlow" "$entry" || problem "the entry does not run the vantlow beside the tool"
grep -qx "TryExec=$work/bin/vantlow" "$entry" || problem "the entry is not skipped once that vantlow is gone"
grep -qx "Icon=vantlow" "$entry" || problem "the entry has no icon"
validate "$entry"
cp "$entry" entry.before
expect_status 0 "$settings" autostart on
grep -q "already on" out || problem "a second on does not say it is already on"
same_file "$entry" entry.before "a second on changed the entry"
expect_status 0 "$settings" autostart
grep -q "autostart is on: .*$work/bin/vantlow" out || problem "autostart does not say what it starts"
expect_status 0 "$settings" autostart off
[ -e "$entry" ] && problem "off leaves the entry"
expect_status 0 "$settings" autostart off
grep -q "already off" out || problem "a second off does not say it is already off"
XDG_CONFIG_HOME="$work/cfg" expect_status 0 "$settings" autostart on
[ -f "$work/cfg/autostart/vantlow.desktop" ] || problem "autostart ignores XDG_CONFIG_HOME"
odd_bin="$work/my \$tools"
mkdir -p "$odd_bin"
cp "$work/bin/vantlow" "$work/bin/vantlow-settings" "$odd_bin/"
expect_status 0 "$odd_bin/vantlow-settings" autostart on
grep -qF "Exec=\"$work/my \\\\\$tools/vantlow\"" "$entry" || problem "the Exec line is not quoted: $(grep Exec "$entry")"
grep -qxF "TryExec=$work/my \$tools/vantlow" "$entry" || problem "the TryExec line is not the plain path: $(grep TryExec "$entry")"
validate "$entry"
mkdir -p alone
cp "$tool" alone/vantlow-settings
rm -f "$entry"
expect_status 1 alone/vantlow-settings autostart on
[ -e "$entry" ] && problem "an entry for a missing vantlow was written"
expect_status 2 "$settings" autostart maybe

# ---- check's screen without --screen.
as_settings plain.ini "WindowLeft=10"
expect_status 0 "$settings" check plain.ini
[ "$(head -n 1 out)" = "screen: 480x640, the handset's default (WAYLAND_DISPLAY is not set, and DISPLAY is not set)" ] ||
    problem "without DISPLAY the screen is not the handset's"
grep -q "on a 480x640 screen" out || problem "the values are not for 480x640"
start_server Xvfb -screen 0 1024x768x24
DISPLAY=$display expect_status 0 "$settings" check plain.ini
[ "$(head -n 1 out)" = "screen: 1024x768, the X display $display" ] || problem "the X screen is not taken"
grep -q "on a 1024x768 screen" out && grep -q "landscape 1024x768" out || problem "the check is not for 1024x768"
DISPLAY=$display expect_status 0 "$settings" check plain.ini --screen 240x320
grep -q "^screen:" out && problem "--screen still names a screen of its own"
grep -q "portrait 240x320" out || problem "--screen is not taken"

[ "$failures" -eq 0 ] && echo "path, edit, autostart and the check's screen behave"
exit "$failures"

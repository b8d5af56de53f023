#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed package on a desktop: installs the build into a fresh prefix,
# makes its file type known with update-mime-database, and asks GLib (gio
# info) and xdg-utils (xdg-mime, as a GNOME desktop and as a plain one runs
# it) the type of every bundled sample with its name, in capitals, and with
# no extension at all, and of a PBM and a TIFF of the same page with and
# without theirs; then runs the installed thumbnailer entry's command as a
# file manager does (%s, %i, %o filled in, smptool found on PATH) on every
# sample, at the sizes file managers ask for, and on damaged and foreign
# files, which give exit status 1, one line and no thumbnail.
#
#   desktop_test.sh BUILD SOURCE WORK CMAKE
set -euo pipefail
build=$1 source=$2 work=$3 cmake=$4
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/files" "$work/home"
unset LD_LIBRARY_PATH
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install (see $work/install.log)"
for tool in update-mime-database gio xdg-mime mimetype pngtopnm pnmfile; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[[ -f $prefix/share/mime/packages/tarnsmp.xml ]] || fail "no share/mime/packages/tarnsmp.xml in $prefix"
update-mime-database "$prefix/share/mime" >"$work/mime.log" 2>&1 || fail "update-mime-database: $(cat "$work/mime.log")"

# Only the system's types and the prefix's: nothing of the user's own.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_DATA_DIRS=$prefix/share:/usr/share
export PATH=$prefix/bin:$PATH

# The samples: as named, in capitals, and with no extension.
files=$work/files
declare -A expected
samples=("$source"/samples/*.smp "$source"/samples/archive/*/*.smp)
(( ${#samples[@]} > 1 )) || fail "no samples in $source/samples"
for sample in "${samples[@]}"; do
    name=${sample##*/}
    name=${name%.smp}
    cp "$sample" "$files/$name.smp"
    cp "$sample" "$files/${name^^}.SMP"
    cp "$sample" "$files/$name"
    expected[$name.smp]=image/x-smp expected[${name^^}.SMP]=image/x-smp expected[$name]=image/x-smp
done
# Other formats of a page, made by the installed smptool, with and without their extensions.
smptool convert "$source/samples/sample.smp" "$files/page.pbm" || fail "smptool convert into PBM failed"
smptool convert "$source/samples/sample.smp" "$files/page.tif" || fail "smptool convert into TIFF failed"
cp "$files/page.pbm" "$files/page-pbm"
cp "$files/page.tif" "$files/page-tif"
expected[page.pbm]=image/x-portable-bitmap expected[page-pbm]=image/x-portable-bitmap
expected[page.tif]=image/tiff expected[page-tif]=image/tiff

# type_by READER FILE: the type the reader names.
type_by() {
    local reader=$1 file=$2
    if [[ $reader == gio ]]; then
        gio info -a standard::content-type "$file" | sed -n 's/^ *standard::content-type: //p'
    elif [[ $reader == xdg-mime-gnome ]]; then
        XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$file"
    else
        # A desktop xdg-mime knows nothing of asks shared-mime-info through mimetype.
        env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION xdg-mime query filetype "$file"
    fi
}
asked=0
for file in "${!expected[@]}"; do
    for reader in gio xdg-mime-gnome xdg-mime; do
        found=$(type_by "$reader" "$files/$file" 2>&1) || fail "$reader on $file: $found"
        [[ $found == "${expected[$file]}" ]] || fail "$reader names $file $found, not ${expected[$file]}"
        asked=$((asked + 1))
    done
done

# The thumbnailer entry, as file managers read it.
entry=$prefix/share/thumbnailers/smptool.thumbnailer
[[ -f $entry ]] || fail "no share/thumbnailers/smptool.thumbnailer in $prefix"
grep -qx '\[Thumbnailer Entry\]' "$entry" || fail "$entry has no [Thumbnailer Entry] group"
grep -qx 'MimeType=image/x-smp;' "$entry" || fail "$entry is not for image/x-smp"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[[ $exec_line == "smptool thumbnail -s %s %i %o" ]] || fail "$entry runs '$exec_line'"
try_exec=$(sed -n 's/^TryExec=//p' "$entry")
[[ -z $try_exec ]] || command -v "$try_exec" >/dev/null || fail "TryExec=$try_exec is not on PATH"

# run_entry SIZE IN OUT: the entry's command with its fields filled in, word
# by word, as GNOME's thumbnail factory runs it; sets status and said.
run_entry() {
    local -a words
    read -r -a words <<<"$exec_line"
    local -a command=()
    for word in "${words[@]}"; do
        case $word in
            %s) command+=("$1") ;;
            %i) command+=("$2") ;;
            %o) command+=("$3") ;;
            *) command+=("$word") ;;
        esac
    done
    status=0
    said=$("${command[@]}" 2>&1) || status=$?
}

mkdir -p "$work/thumbnails"
made=0
for file in "${!expected[@]}"; do
    [[ ${expected[$file]} == image/x-smp ]] || continue
    for size in 128 256 512; do
        out="$work/thumbnails/$file-$size.png"
        run_entry "$size" "$files/$file" "$out"
        [[ $status == 0 && -z $said ]] || fail "the thumbnailer on $file at $size: status $status, '$said'"
        read -r width height < <(pngtopnm "$out" | pnmfile | sed -n 's/.*, \([0-9]*\) by \([0-9]*\) .*/\1 \2/p')
        longest=$((width > height ? width : height))
        # The longest side is the size asked for, unless the page is smaller.
        [[ -n $width ]] || fail "the thumbnail of $file at $size is no PNG netpbm reads"
        (( longest <= size )) || fail "the thumbnail of $file at $size is $width x $height"
        read -r pageWidth pageHeight < <(smptool info --json "$files/$file" |
            sed -n 's/.*"width": \([0-9]*\), "height": \([0-9]*\).*/\1 \2/p')
        pageLongest=$((pageWidth > pageHeight ? pageWidth : pageHeight))
        (( longest == size || longest == pageLongest )) ||
            fail "the thumbnail of $file ($pageWidth x $pageHeight) at $size is $width x $height"
        file "$out" | grep -q 'PNG image data.*8-bit gray+alpha, non-interlaced' || fail "$out: $(file "$out")"
        made=$((made + 1))
    done
done

# Damaged files and files of other kinds: exit status 1, one line naming
# the file, and no thumbnail.
a4=$source/samples/archive/letters/a4-300dpi-g4.smp
head -c 20000 "$a4" >"$work/files/cut-short.smp"
{ head -c 70 "$a4"; head -c 3000 /dev/zero; } >"$work/files/zeros-for-data.smp"
head -c 70 "$a4" >"$work/files/header-only.smp"
cp "$files/page.tif" "$work/files/tiff-named.smp"
: >"$work/files/empty.smp"
refused=0
for bad in cut-short.smp zeros-for-data.smp header-only.smp tiff-named.smp empty.smp missing.smp; do
    out="$work/thumbnails/$bad.png"
    run_entry 256 "$work/files/$bad" "$out"
    [[ $status == 1 ]] || fail "the thumbnailer on $bad: status $status, '$said'"
    [[ $said == "smptool: $work/files/$bad: "* && $(wc -l <<<"$said") == 1 ]] || fail "the thumbnailer on $bad said '$said'"
    [[ ! -e $out ]] || fail "the thumbnailer on $bad left $out"
    refused=$((refused + 1))
done
leftovers=$(find "$work/thumbnails" -name '.*')
[[ -z $leftovers ]] || fail "temporaries left behind: $leftovers"

echo "desktop: ${#expected[@]} files typed by gio and xdg-mime ($asked answers), $made thumbnails made, $refused bad files refused"

#!/usr/bin/env bash
# Reads back, with icoutils (wrestool, icotool), what each Windows program carries: the sizes
# of its icon, each drawn as a 16-colour image, and the texts of its version, which must name
# the maker as the About box does (app/texts.h) and the project's version. Prints what it
# finds, one line a program; fails naming each program and field that is wrong.
# Usage: tests/package/resources_check.sh VERSION [--no-icon] PROGRAM.exe...
#   --no-icon: the programs that follow carry no icon (the developers' own tools).
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
for tool in wrestool icotool perl; do
  command -v "$tool" >/dev/null ||
    { echo "resources: $tool is missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
done
version=$1
shift
icon_sizes="16 20 24 32 40 48 64 256"
# The maker as the About box names it: its line "开 发 者：..." in app/texts.h.
maker=$(sed -n 's/^ *"开 发 者：\(.*\)\\r\\n"$/\1/p' "$here/../../app/texts.h")
[[ -n $maker ]] || { echo "resources: no maker in app/texts.h" >&2; exit 1; }
# The texts of the version resource (VS_VERSIONINFO), "Key=Value" a line: a tree of blocks,
# each its length, its value's length, its type (1 for text), its UTF-16 key and its value,
# each part on a 4-byte boundary.
version_texts() {
  wrestool -x --raw --type=16 "$1" 2>/dev/null | perl -CO -e '
    use Encode;
    binmode STDIN;
    local $/;
    my $d = <STDIN>;
    sub align { ($_[0] + 3) & ~3 }
    sub walk {
      my ($at, $end) = @_;
      while ($at + 6 <= $end) {
        my ($length, $value_length, $type) = unpack("v3", substr($d, $at, 6));
        last if $length == 0;
        my $key_end = $at + 6;
        $key_end += 2 while substr($d, $key_end, 2) ne "\0\0";
        my $key = decode("UTF-16LE", substr($d, $at + 6, $key_end - $at - 6));
        my $value_at = align($key_end + 2);
        my $value_bytes = $type == 1 ? 2 * $value_length : $value_length;
        if ($type == 1 && $value_length > 0) {
          (my $value = decode("UTF-16LE", substr($d, $value_at, $value_bytes))) =~ s/\0+$//;
          print "$key=$value\n";
        }
        walk(align($value_at + $value_bytes), $at + $length);
        $at = align($at + $length);
      }
    }
    walk(0, length $d);'
}

failed=0
want_icon=1
for program in "$@"; do
  if [[ $program == --no-icon ]]; then
    want_icon=0
    continue
  fi
  name=$(basename "$program")
  problems=()
  sizes=$(wrestool -x --type=14 "$program" 2>/dev/null | icotool -l - 2>/dev/null |
    sed -n 's/.*--width=\([0-9]*\) --height=\1 --bit-depth=4 --palette-size=16$/\1/p' |
    sort -n | tr '\n' ' ' | sed 's/ $//') || true
  if ((want_icon)); then
    [[ $sizes == "$icon_sizes" ]] || problems+=("icon sizes '${sizes:-none}', not '$icon_sizes'")
  else
    [[ -z $sizes ]] || problems+=("an icon where none belongs")
  fi
  texts=$(version_texts "$program")
  field() { sed -n "s/^$1=//p" <<<"$texts" | head -n1; }
  [[ $(field CompanyName) == "$maker" ]] || problems+=("CompanyName '$(field CompanyName)'")
  [[ $(field LegalCopyright) == *"$maker"* ]] ||
    problems+=("LegalCopyright '$(field LegalCopyright)'")
  [[ $(field ProductName) == Velmora ]] || problems+=("ProductName '$(field ProductName)'")
  [[ -n $(field FileDescription) ]] || problems+=("no FileDescription")
  [[ $(field ProductVersion) == "$version" ]] ||
    problems+=("ProductVersion '$(field ProductVersion)'")
  [[ $(field FileVersion) == "$version".0.0 ]] || problems+=("FileVersion '$(field FileVersion)'")

  echo "$name: icon ${sizes:-none}; $(tr '\n' ';' <<<"$texts" | sed 's/;$//; s/;/; /g')"
  if ((${#problems[@]})); then
    (IFS='|' && echo "$name: wrong: ${problems[*]}" | sed 's/|/; /g') >&2
    failed=1
  fi
done
exit "$failed"

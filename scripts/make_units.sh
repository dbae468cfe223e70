#!/usr/bin/env bash
# Writes UNITS.md, the index of the units by folder in dependency order: each folder with the
# opening comment of its CMakeLists.txt, each unit with the first paragraph of its header's
# opening comment (of its source file when it has no header), then the folder's test helpers.
#   scripts/make_units.sh           rewrites UNITS.md
#   scripts/make_units.sh --check   only compares; fails, naming the fix, when UNITS.md is stale
# Needs bash, awk and the core utilities only.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export LC_ALL=C

FOLDERS=(core accountbook bookserver elements product Core.UI views chinamap basedata vouchers reports workspace bench)

# The first paragraph of a file's opening comment (up to an empty comment line or the heading
# of a block such as "Invariants:"), on one line,
# with what Markdown would take for markup escaped.
opening() {
  awk '
    /^\/\/ *$/ { exit }
    /^\/\/ *[A-Z][A-Za-z ]*:$/ { exit }
    /^\/\/  +[0-9]+\./ { exit }
    /^\/\// { sub(/^\/\/ ?/, ""); text = text (text == "" ? "" : " ") $0; next }
    { exit }
    END {
      gsub(/\\/, "\\\\", text); gsub(/\*/, "\\*", text); gsub(/</, "\\<", text)
      print text
    }' "$1"
}

# The folder's own description: the opening comment of its CMakeLists.txt.
folder_text() {
  awk '/^#/ { sub(/^# ?/, ""); text = text (text == "" ? "" : " ") $0; next } { exit }
       END { print text }' "$1"
}

# One list line per file: its name and its opening paragraph; a file without one is named so.
list_files() {
  local f text
  for f in "$@"; do
    text="$(opening "$f")"
    [ -n "$text" ] || text="(no opening comment)"
    printf -- '- `%s`: %s\n' "$(basename "$f")" "$text"
  done
}

generate() {
  cat <<'EOF'
# Units

Every unit of zezer by folder, the folders in dependency order (a folder uses only those above
it here). Each line is the first paragraph of the opening comment of the unit's header, or of its
source file when it has none. Written by `scripts/make_units.sh` from the sources: do not edit it
by hand; change the comment and run the script. `./test.sh` fails while this file is stale.
EOF
  local folder f units helpers
  for folder in "${FOLDERS[@]}"; do
    [ -d "$ROOT/$folder" ] || continue
    printf '\n## %s/\n\n' "$folder"
    [ -f "$ROOT/$folder/CMakeLists.txt" ] && printf '%s\n\n' "$(folder_text "$ROOT/$folder/CMakeLists.txt")"
    units=()
    for f in "$ROOT/$folder"/*.h "$ROOT/$folder"/*.cpp; do
      [ -e "$f" ] || continue
      case "$f" in *.cpp) [ -e "${f%.cpp}.h" ] && continue ;; esac
      units+=("$f")
    done
    mapfile -t units < <(printf '%s\n' "${units[@]}" | sort)
    list_files "${units[@]}"
    helpers=()
    for f in "$ROOT/$folder/tests"/*.h; do
      [ -e "$f" ] && helpers+=("$f")
    done
    if [ ${#helpers[@]} -gt 0 ]; then
      printf '\nTest helpers in `%s/tests/`:\n\n' "$folder"
      list_files "${helpers[@]}"
    fi
  done
}

case "${1:-}" in
  "")
    generate >"$ROOT/UNITS.md"
    ;;
  --check)
    if ! generate | cmp -s - "$ROOT/UNITS.md"; then
      echo "UNITS.md is stale: a unit or its opening comment changed. Run scripts/make_units.sh and commit UNITS.md." >&2
      generate | diff -u --label UNITS.md --label 'UNITS.md as the sources give it' "$ROOT/UNITS.md" - >&2 || true
      exit 1
    fi
    ;;
  *)
    echo "usage: scripts/make_units.sh [--check]" >&2
    exit 2
    ;;
esac

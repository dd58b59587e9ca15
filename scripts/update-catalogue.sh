#!/usr/bin/env bash
# Refreshes the English catalogue application/app/translation/quillSonvex_en.ts from the
# product's sources (tests left out). New "%n" texts then need their singular and plural
# forms written into the file by hand; the catalogue test fails until they are.
#   scripts/update-catalogue.sh [<ts file>]   (another file: used by the test, tree untouched)
set -euo pipefail
cd "$(dirname "$0")/.."
ts=${1:-application/app/translation/quillSonvex_en.ts}
lupdate=$(command -v lupdate-qt5 || command -v lupdate || echo /usr/lib/qt5/bin/lupdate)
list=$(mktemp)
trap 'rm -f "$list"' EXIT
find application base gui softwareupdate feedback \
  -name tests -prune -o \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.qml' -o -name '*.js' \) -print | sort >"$list"
"$lupdate" -silent -no-obsolete -locations none -source-language en -target-language en \
  -I . "@$list" -ts "$ts"

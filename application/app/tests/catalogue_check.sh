#!/usr/bin/env bash
# The English catalogue covers the sources as they are: a copy refreshed from the sources has
# the singular and plural of every "%n" text filled (a new counted text shows "(s)" to the
# user until its forms are written into application/app/translation/quillSonvex_en.ts).
#   catalogue_check.sh <work folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$1
mkdir -p "$work"
copy=$work/quillSonvex_en.ts
cp "$root/application/app/translation/quillSonvex_en.ts" "$copy"
bash "$root/scripts/update-catalogue.sh" "$copy" >/dev/null 2>&1
missing=$(awk '/<message numerus="yes">/ { on = 1; source = "" }
  on && /<source>/ { source = $0 }
  on && /<numerusform><\/numerusform>|type="unfinished"/ { print source; on = 0 }
  /<\/message>/ { on = 0 }' "$copy" | sed -E 's/ *<\/?source>//g' | sort -u)
if [[ -n $missing ]]; then
  echo "counted texts without their forms in the English catalogue:" >&2
  echo "$missing" >&2
  exit 1
fi
echo "catalogue: every counted text has its forms"

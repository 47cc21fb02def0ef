#!/usr/bin/env bash
# The built LV2 bundle's description as the format's tools read it:
# - lv2_validate (sord_validate against the LV2 vocabularies installed with lv2-dev) finds no error in its files;
# - lilv (through lv2info) finds the plug-in, and reads no maintainer's e-mail that is not a mailto: address
#   (an empty one resolves to the description file's own path, and the validator cannot tell).
#   lv2-description-test.sh LV2_BUNDLE PLUGIN_URI
set -uo pipefail
bundle="$1"
uri="$2"

for tool in lv2_validate sord_validate lv2info; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

failed=0
# The validator names its schema files one by one ("Skipping" those it cannot read): only its verdict matters.
report="$(lv2_validate "$bundle"/*.ttl 2>&1)"
status=$?
verdict="$(grep -E '^Found [0-9]+ errors' <<< "$report")"
echo "${verdict:-lv2_validate gave no verdict}"
if [ "$status" -ne 0 ] || ! grep -qE '^Found 0 errors' <<< "$verdict" || grep -q '^error:' <<< "$report"; then
  echo "lv2_validate rejects the description (exit status $status):" >&2
  grep -v '^Skipping file' <<< "$report" >&2
  failed=1
fi

# lilv reads every bundle on LV2_PATH: only this one, in a folder of its own.
path="$(mktemp -d)"
trap 'rm -rf "$path"' EXIT
ln -s "$(cd "$bundle" && pwd)" "$path/$(basename "$bundle")"
info="$(LV2_PATH="$path" lv2info "$uri" 2>&1)"
status=$?
if [ "$status" -ne 0 ] || ! grep -q "^$uri\$" <<< "$info"; then
  echo "lv2info does not find $uri in the bundle (exit status $status):" >&2
  echo "$info" >&2
  failed=1
fi
email="$(grep -E '^[[:space:]]*Author Email:' <<< "$info")"
if [ -n "$email" ] && ! grep -qE 'Author Email:[[:space:]]*mailto:[^[:space:]]+@' <<< "$email"; then
  echo "lv2info reads a maintainer's e-mail that is no mailto: address: $email" >&2
  failed=1
fi
exit "$failed"

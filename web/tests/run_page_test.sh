#!/usr/bin/env bash
# Runs page_test.mjs, the page in headless Chromium against the native
# tables, once its npm packages (puppeteer-core, pinned in package-lock.json
# beside this script) are installed into the work folder. Where the page
# could not be built for want of emscripten, or Chromium, node or those
# packages cannot be had, it says why in the form that CTest's skip
# expression and scripts/test.sh read, and counts as skipped.
#
#   run_page_test.sh --page FILE --page-required 0|1 --plate-ctl FILE
#                    --resident-tables FILE --jobs FILE... --work DIR
#                    --screenshot FILE
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
name=web.page_tables_match_the_solver

skip() {
    printf '%s: Skipped\n%s\n[  SKIPPED ] %s\n' "$name" "$1" "$name"
    exit 0
}

page= page_required=0 work=
arguments=()
while [ $# -gt 0 ]; do
    case $1 in
        --page) page=$2; arguments+=("$1" "$2"); shift 2 ;;
        --page-required) page_required=$2; shift 2 ;;
        --work) work=$2; arguments+=("$1" "$2"); shift 2 ;;
        *) arguments+=("$1"); shift ;;
    esac
done

if [ ! -f "$page" ]; then
    if [ "$page_required" = 1 ]; then
        echo "$name: the page $page is missing although emscripten was found: build the target web" >&2
        exit 1
    fi
    skip "the page was not built: emscripten was not found when the build was configured (scripts/lib/packages.sh lists it in web_packages)"
fi
chromium=${PLATE_CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || skip "no Chromium at $chromium (Debian's chromium; scripts/lib/packages.sh lists it)"
command -v node >/dev/null 2>&1 || skip "no node to drive Chromium (Debian's nodejs)"
command -v npm >/dev/null 2>&1 || skip "no npm to install puppeteer-core (Debian's npm)"

# puppeteer-core as package-lock.json pins it, installed once into the work
# folder and again only when the lock file changes.
modules=$work/npm
mkdir -p "$modules"
if ! cmp -s "$here/package-lock.json" "$modules/package-lock.json" ||
    [ ! -d "$modules/node_modules/puppeteer-core" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$modules/"
    if ! (cd "$modules" && npm ci --no-audit --no-fund --loglevel=error >npm.log 2>&1); then
        rm -f "$modules/package-lock.json"
        skip "npm could not install puppeteer-core from web/tests/package-lock.json: $(tail -n 3 "$modules/npm.log" | tr '\n' ' ')"
    fi
fi
cp "$here/page_test.mjs" "$modules/page_test.mjs"
exec node "$modules/page_test.mjs" --chromium "$chromium" "${arguments[@]}"

#!/bin/sh
# Runs the web page's browser test; exits 77 (skipped) where Node,
# playwright-core or Chromium are missing. QUILLON_CHROMIUM names another
# browser binary; QUILLON_WEB_SCREENS a folder for the test's screenshots.
here=$(dirname "$0")
command -v node >/dev/null || { echo "SKIP: no node"; exit 77; }
[ -f "$here/node_modules/playwright-core/package.json" ] ||
  { echo "SKIP: no playwright-core in $here (scripts/setup installs it)"; exit 77; }
browser=${QUILLON_CHROMIUM:-$(command -v chromium || command -v chromium-browser)}
[ -n "$browser" ] && [ -x "$browser" ] || { echo "SKIP: no chromium"; exit 77; }
QUILLON_CHROMIUM=$browser exec node "$here/viewer_browser.js" "$1"

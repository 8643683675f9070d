#!/usr/bin/env bash
# The updater flow tests' fixtures: a minisign key pair, a package made by GNU tar whose
# executable records how it was started, its signature (Base64, as manifests carry it) and a
# tampered copy.
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out/src/app-0.22.0"
cd "$out"

minisign -G -W -f -p key.pub -s key.sec >/dev/null
base64 -w0 key.pub >key.pub.b64

printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"${0%%/*}/relaunched"\n' >src/app-0.22.0/qorval
chmod 0755 src/app-0.22.0/qorval
printf 'new version\n' >src/app-0.22.0/marker
tar -czf package.tar.gz -C src app-0.22.0
minisign -S -s key.sec -m package.tar.gz -x package.tar.gz.sig >/dev/null
base64 -w0 package.tar.gz.sig >package.sig.b64

cp package.tar.gz tampered.tar.gz
# Flip every bit of one byte, so the copy always differs from the original.
byte=$(od -An -tu1 -j 100 -N1 package.tar.gz | tr -d ' ')
printf "\\$(printf '%03o' $((255 - byte)))" | dd of=tampered.tar.gz bs=1 seek=100 conv=notrunc status=none
echo ok >ready

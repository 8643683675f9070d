#!/usr/bin/env bash
# Builds the update tests' fixtures with the real tools: minisign key pairs and signatures,
# packages made by GNU tar, and TLS certificates made by openssl.
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"

minisign -G -W -f -p key.pub -s key.sec >/dev/null
minisign -G -W -f -p other.pub -s other.sec >/dev/null

# The bundle that every good package holds, with a top-level name unlike the installed one.
bundle=src/QORVAL-1.2.3
mkdir -p "$bundle/bin" "$bundle/share/docs"
printf '#!/bin/sh\necho new\n' >"$bundle/bin/qorval"
chmod 0755 "$bundle/bin/qorval"
printf 'new version\n' >"$bundle/VERSION"
head -c 300000 /dev/urandom >"$bundle/share/docs/blob.bin"
printf 'setuid bit must go\n' >"$bundle/bin/helper"
chmod 4755 "$bundle/bin/helper"
ln -s ../VERSION "$bundle/share/version-link"
touch -d '2021-06-01 12:00:00 UTC' "$bundle/VERSION"
chmod 0755 "$bundle"
tar -czf package.tar.gz -C src QORVAL-1.2.3
tar -cf package.tar -C src QORVAL-1.2.3

minisign -S -s key.sec -m package.tar.gz -x package.tar.gz.sig -t 'qorval 1.2.3' >/dev/null
minisign -S -l -s key.sec -m package.tar.gz -x package.tar.gz.legacy.sig >/dev/null
minisign -S -s other.sec -m package.tar.gz -x package.tar.gz.other.sig >/dev/null

: >empty.bin
minisign -S -s key.sec -m empty.bin -x empty.bin.sig >/dev/null

cp package.tar.gz tampered.tar.gz
# Flip every bit of one byte, so the copy always differs from the original.
byte=$(od -An -tu1 -j 4000 -N1 package.tar.gz | tr -d ' ')
printf "\\$(printf '%03o' $((255 - byte)))" | dd of=tampered.tar.gz bs=1 seek=4000 conv=notrunc status=none

printf 'not a tar archive at all' | gzip >not-tar.gz
printf 'plain text, no gzip' >not-gzip.bin

# TLS: one certificate for 127.0.0.1, one for a name the tests never connect to.
openssl req -x509 -newkey rsa:2048 -nodes -keyout tls.key -out tls.crt -days 2 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout wrong-host.key -out wrong-host.crt -days 2 \
  -subj /CN=elsewhere.invalid -addext subjectAltName=DNS:elsewhere.invalid 2>/dev/null
echo ok >ready

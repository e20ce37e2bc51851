#!/usr/bin/env bash
# Makes the signed update fixtures at build time: a throw-away test CA and
# signer certificates (no key is ever committed), and copies of the test
# update programs signed with osslsigncode.
#   mkupdfixtures.sh OUT_FOLDER UPDPROG_121 UPDPROG_122
# In OUT_FOLDER:
#   121.upd 122.upd         the two programs signed by the pinned signer
#   unsigned.upd            121 without a signature
#   tampered-image.upd      121 signed, then one byte of its code changed
#   tampered-sig.upd        121 signed, then one byte of its signature changed
#   foreign.upd             121 signed by another certificate of the test CA
#   selfsigned.upd          121 signed by a self-signed code-signing certificate
#   expired.upd             121 signed by a pinnable but expired certificate
#   nousage.upd             121 signed by a certificate for server use only
#   <name>.pin              the SHA-256 thumbprint of signer, foreign,
#                           selfsigned, expired and nousage, as hexadecimal
set -euo pipefail
out=$(realpath -m "$1") prog121=$(realpath "$2") prog122=$(realpath "$3")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; "$@"; exit 1; }; }

cat > ext.cnf <<'CNF'
[codesign]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
[serveronly]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
[ca_section]
default_ca=testca
[testca]
database=index.txt
new_certs_dir=.
serial=serial
default_md=sha256
policy=anything
copy_extensions=none
unique_subject=no
[anything]
commonName=supplied
CNF
: > index.txt
echo 1000 > serial

quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 30 \
  -subj "/CN=Kestrune Test Update CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign"

# issue NAME EXTENSIONS [openssl ca date options...]
issue() {
  local name=$1 ext=$2; shift 2
  quiet openssl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "/CN=Kestrune Test $name"
  quiet openssl ca -batch -config ext.cnf -name testca -cert ca.crt -keyfile ca.key -in "$name.csr" \
    -out "$name.crt" -extfile ext.cnf -extensions "$ext" -notext "$@"
}
issue signer codesign -days 30
issue foreign codesign -days 30
issue expired codesign -startdate 20200101000000Z -enddate 20210101000000Z
issue nousage serveronly -days 30
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout selfsigned.key -out selfsigned.crt -days 30 \
  -subj "/CN=Kestrune Test selfsigned" -addext "basicConstraints=CA:FALSE" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning"

for name in signer foreign expired nousage selfsigned; do
  openssl x509 -in "$name.crt" -outform der | sha256sum | cut -d' ' -f1 > "$out/$name.pin"
done

# sign CERT_NAME IN OUT
sign() {
  rm -f "$3"
  quiet osslsigncode sign -certs "$1.crt" -ac ca.crt -key "$1.key" -h sha256 -in "$2" -out "$3"
}
# flip FILE OFFSET: changes one byte (a negative offset counts from the end)
flip() {
  python3 - "$1" "$2" <<'PY'
import sys
path, offset = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, "rb").read())
data[offset] ^= 0x01
open(path, "wb").write(data)
PY
}

sign signer "$prog121" "$out/121.upd"
sign signer "$prog122" "$out/122.upd"
cp "$prog121" "$out/unsigned.upd"
sign foreign "$prog121" "$out/foreign.upd"
sign selfsigned "$prog121" "$out/selfsigned.upd"
sign expired "$prog121" "$out/expired.upd"
sign nousage "$prog121" "$out/nousage.upd"
# A byte of the first section's code (the image headers take the first 0x400).
cp "$out/121.upd" "$out/tampered-image.upd"
flip "$out/tampered-image.upd" 1040
# A byte inside the signer's signature value, which closes the signature blob
# (osslsigncode pads the blob to 8 bytes; the value's last bytes come just before).
cp "$out/121.upd" "$out/tampered-sig.upd"
flip "$out/tampered-sig.upd" -20

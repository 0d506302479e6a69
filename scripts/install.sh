#!/bin/sh
# Installs the latest vesk for this computer without root:
#
#     sh install.sh [FOLDER]
#
# It asks the Orvandi service which release is the latest for this system and processor (the
# same question `vesk update` asks), downloads that file, checks it against the SHA-256 digest
# the service published, and only then moves it into FOLDER as `vesk`. FOLDER is the argument,
# else $VESK_INSTALL_DIR, else ~/.local/bin. VESK_API_URL names another API, as it does for vesk
# (https, or http on this computer); SSL_CERT_FILE and SSL_CERT_DIR name the trusted certificates.
# Needs curl or GNU wget, and sha256sum, shasum or openssl. Nothing is installed on any failure.

set -u
# What this script makes is for the user alone until the program is put in place; a folder it
# makes for the program is made as the user's other folders are.
user_umask=$(umask)
umask 077
# Byte-wise text handling whatever the user's locale: the record is read one byte at a time.
LC_ALL=C
export LC_ALL

default_api=https://api.orvandi.com/api/v1
# A version record is small; the program itself is capped like the self-update caps it.
record_limit=1048576
download_limit=209715200

scratch=
partial=
cleanup() {
    [ -z "$partial" ] || rm -f "$partial"
    [ -z "$scratch" ] || rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

fail() {
    printf 'vesk install: %s\n' "$1" >&2
    exit 1
}

usage() {
    printf 'usage: sh install.sh [FOLDER]   (default: $VESK_INSTALL_DIR, else ~/.local/bin)\n'
}

# check_address URL: prints "ok" when URL may be used (https, or http to a host of this
# computer), "plain" when it is http elsewhere or another scheme, "bad" when it is no address
# or holds characters an address has no business holding.
check_address() {
    address=$1 awk '
    function loopback4(h,   n, p, i) {
        n = split(h, p, ".")
        if (n != 4) return 0
        for (i = 1; i <= 4; i++)
            if (p[i] !~ /^[0-9]+$/ || length(p[i]) > 3 || p[i] + 0 > 255) return 0
        return p[1] + 0 == 127
    }
    # ::1 however it is written, and IPv4 loopback addresses written in IPv6 form.
    function loopback6(h,   halves, left, right, nl, nr, g, i, n, words) {
        h = tolower(h)
        if (h ~ /^(0*:)*:ffff:/ && loopback4(substr(h, match(h, /ffff:/) + 5))) return 1
        if (h !~ /^[0-9a-f:]+$/) return 0
        n = split(h, halves, "::")
        if (n > 2) return 0
        nl = (halves[1] == "") ? 0 : split(halves[1], left, ":")
        nr = (n < 2 || halves[2] == "") ? 0 : split(halves[2], right, ":")
        if (n == 1 && nl != 8) return 0
        if (n == 2 && nl + nr > 7) return 0
        words = ""
        for (i = 1; i <= nl; i++) words = words " " left[i]
        for (i = nl + nr; i < 8; i++) if (n == 2) words = words " 0"
        for (i = 1; i <= nr; i++) words = words " " right[i]
        n = split(words, g, " ")
        if (n != 8) return 0
        for (i = 1; i <= 8; i++) {
            if (g[i] == "" || length(g[i]) > 4) return 0
            if (i < 8 && g[i] !~ /^0+$/) return 0
        }
        return g[8] ~ /^0*1$/
    }
    BEGIN {
        u = ENVIRON["address"]
        allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&()*+,;=%"
        for (i = 1; i <= length(u); i++)
            if (index(allowed, substr(u, i, 1)) == 0) { print "bad"; exit }
        colon = index(u, "://")
        if (colon < 2) { print "bad"; exit }
        scheme = tolower(substr(u, 1, colon - 1))
        rest = substr(u, colon + 3)
        if (match(rest, /[\/?#]/)) rest = substr(rest, 1, RSTART - 1)
        if (match(rest, /@/)) rest = substr(rest, RSTART + 1)
        if (rest ~ /^\[/) {
            end = index(rest, "]")
            if (end == 0) { print "bad"; exit }
            host = substr(rest, 2, end - 2)
            port = substr(rest, end + 1)
            six = 1
        } else {
            host = rest
            port = ""
            if (match(host, /:/)) { port = substr(host, RSTART); host = substr(host, 1, RSTART - 1) }
            six = 0
        }
        if (host == "" || (port != "" && port !~ /^:[0-9]*$/)) { print "bad"; exit }
        if (scheme == "https") { print "ok"; exit }
        if (scheme == "http" && (six ? loopback6(host) : (host == "localhost" || loopback4(host)))) {
            print "ok"; exit
        }
        print "plain"
    }'
}

# read_record MODE FILE: reads a JSON answer of the service, strictly, without running anything
# from it. MODE "release" prints the lines "latest 0|1", "asset 0|1", "version V", "url U",
# "sha256 D"; MODE "error" prints the service's message for a refused request, if any. A text
# that is not one JSON value prints "invalid REASON" and fails. Keys are matched in any letter
# case, and a success answer may come wrapped in a "data" member, as vesk reads them.
read_record() {
    awk -v mode="$1" '
    function fail(why) { print "invalid " why; exit 1 }
    function space() { while (at <= n && index(" \t\n\r", substr(doc, at, 1))) at++ }
    function more() { space(); if (at > n) fail("the answer ends too soon") }
    function hex(c) { return index("0123456789abcdef", tolower(c)) - 1 }
    function str(   out, c, e, code, i) {
        at++
        out = ""
        while (1) {
            if (at > n) fail("the answer ends too soon")
            c = substr(doc, at, 1)
            if (c == "\"") { at++; return out }
            if (c < " ") fail("a text holds a control character")
            if (c != "\\") { out = out c; at++; continue }
            e = substr(doc, at + 1, 1)
            at += 2
            if (e == "u") {
                code = 0
                for (i = 0; i < 4; i++) {
                    if (hex(substr(doc, at + i, 1)) < 0) fail("a bad \\u escape")
                    code = code * 16 + hex(substr(doc, at + i, 1))
                }
                at += 4
                # Only printable ASCII comes through; anything else makes the text unusable as
                # an address or a digest, which is all that is read from it.
                out = out ((code >= 32 && code < 127) ? sprintf("%c", code) : "\001")
            } else if (index("\"\\/", e)) out = out e
            else if (index("bfnrt", e)) out = out "\001"
            else fail("a bad escape")
        }
    }
    # value(path): reads one value; keeps the texts and the kinds of objects by their path of
    # lower-cased keys. Nothing is kept inside arrays.
    function value(path, depth,   c, key, count) {
        if (depth > 64) fail("too deep")
        more()
        c = substr(doc, at, 1)
        if (c == "{") {
            if (path != "" && path != "[") kind[path] = "object"
            at++
            space()
            if (substr(doc, at, 1) == "}") { at++; return }
            while (1) {
                more()
                if (substr(doc, at, 1) != "\"") fail("a key is not a text")
                key = tolower(str())
                more()
                if (substr(doc, at, 1) != ":") fail("no colon after a key")
                at++
                value(path == "[" ? "[" : path "/" key, depth + 1)
                more()
                c = substr(doc, at, 1)
                at++
                if (c == "}") return
                if (c != ",") fail("no comma between members")
            }
        }
        if (c == "[") {
            if (path != "" && path != "[") kind[path] = "array"
            at++
            space()
            if (substr(doc, at, 1) == "]") { at++; return }
            while (1) {
                value("[", depth + 1)
                more()
                c = substr(doc, at, 1)
                at++
                if (c == "]") return
                if (c != ",") fail("no comma between items")
            }
        }
        if (c == "\"") {
            key = str()
            if (path != "[") { kind[path] = "text"; text[path] = key }
            return
        }
        if (substr(doc, at, 4) == "null") { at += 4; if (path != "[") kind[path] = "null"; return }
        if (substr(doc, at, 4) == "true") { at += 4; if (path != "[") kind[path] = "other"; return }
        if (substr(doc, at, 5) == "false") { at += 5; if (path != "[") kind[path] = "other"; return }
        if (match(substr(doc, at), /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?/)) {
            at += RLENGTH
            if (path != "[") kind[path] = "other"
            return
        }
        fail("not JSON")
    }
    # Only addresses and digests of these characters are used; the version is only shown.
    function only(s, allowed,   i) {
        for (i = 1; i <= length(s); i++) if (index(allowed, substr(s, i, 1)) == 0) return 0
        return 1
    }
    # Looks without adding: awk makes an element of every name it is asked for.
    function kindOf(p) { return (p in kind) ? kind[p] : "" }
    function textAt(p) { return (kindOf(p) == "text") ? text[p] : "" }
    { doc = doc $0 "\n" }
    END {
        n = length(doc)
        at = 1
        space()
        if (substr(doc, at, 1) != "{") fail("not a JSON object")
        value("", 0)
        space()
        if (at <= n) fail("more after the JSON object")
        if (mode == "error") {
            m = textAt("/error/message")
            if (m == "") m = textAt("/error")
            if (m == "") m = textAt("/message")
            gsub(/[^ -~]/, "", m)
            print m
            exit 0
        }
        root = ("/data" in kind) ? "/data" : ""
        if (root != "" && kindOf(root) != "object" && kindOf(root) != "null")
            fail("its data is not an object")
        if (kindOf(root "/latest") != "object") {
            if (kindOf(root "/latest") != "" && kindOf(root "/latest") != "null")
                fail("latest is not an object")
            print "latest 0"
            exit 0
        }
        print "latest 1"
        v = textAt(root "/latest/version")
        gsub(/[^ -~]/, "", v)
        print "version " v
        a = root "/latest/asset"
        if (kindOf(a) != "object") {
            if (kindOf(a) != "" && kindOf(a) != "null") fail("the asset is not an object")
            print "asset 0"
            exit 0
        }
        print "asset 1"
        url = textAt(a "/url")
        sum = textAt(a "/sha256")
        if (!only(url, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&()*+,;=%") || url == "")
            fail("the download address is empty or holds characters no address has")
        if (length(sum) != 64 || !only(sum, "0123456789abcdefABCDEF"))
            fail("the published SHA-256 is not 64 hexadecimal digits")
        print "url " url
        print "sha256 " tolower(sum)
    }' "$2"
}

# fetch KIND URL FILE: a GET of URL into FILE. Prints the HTTP status (000 when no answer came);
# what went wrong on the way goes to $scratch/fetch.err. KIND "api" follows no redirect, KIND
# "download" follows up to 5, to https only.
fetch() {
    fetch_kind=$1 fetch_url=$2 fetch_file=$3
    shift 3
    if [ "$downloader" = curl ]; then
        set -- -sS -o "$fetch_file" -w '%{http_code}' -A "$agent" --connect-timeout 30
        [ -z "${SSL_CERT_FILE:-}" ] || set -- "$@" --cacert "$SSL_CERT_FILE"
        [ -z "${SSL_CERT_DIR:-}" ] || set -- "$@" --capath "$SSL_CERT_DIR"
        if [ "$fetch_kind" = api ]; then
            set -- "$@" --max-time 300 --max-filesize "$record_limit"
        else
            set -- "$@" --max-time 600 --max-filesize "$download_limit" -L --max-redirs 5 \
                --proto-redir =https
        fi
        # curl stops at a redirect to another scheme as at one it does not know (status 1).
        fetch_status=$(curl "$@" -- "$fetch_url" 2>"$scratch/fetch.err") ||
            { [ $? -ne 1 ] || [ "$fetch_kind" = api ] || { echo unsafe; return 0; }; }
        echo "$fetch_status"
        return 0
    fi
    set -- -nv -S --content-on-error -O "$fetch_file" -U "$agent" --timeout=60 --tries=1
    [ -z "${SSL_CERT_FILE:-}" ] || set -- "$@" --ca-certificate="$SSL_CERT_FILE"
    [ -z "${SSL_CERT_DIR:-}" ] || set -- "$@" --ca-directory="$SSL_CERT_DIR"
    if [ "$fetch_kind" = api ]; then
        set -- "$@" --max-redirect=0
    else
        set -- "$@" --max-redirect=5
    fi
    wget "$@" -- "$fetch_url" 2>"$scratch/fetch.err" || :
    # wget cannot be held to https when it follows a redirect: what went elsewhere is refused
    # afterwards, before the download is looked at.
    awk '/^ *[Ll]ocation: /{print $2}' "$scratch/fetch.err" | tr -d '\r' >"$scratch/hops"
    while IFS= read -r hop; do
        case $hop in
        [Hh][Tt][Tt][Pp][Ss]://*) ;;
        [A-Za-z]*://*) [ "$(check_address "$hop")" = ok ] || { echo unsafe; return 0; } ;;
        esac
    done <"$scratch/hops"
    fetch_status=$(awk '/^ *HTTP\/[0-9.]+ [0-9][0-9][0-9]/{s = $2} END {print s}' "$scratch/fetch.err")
    echo "${fetch_status:-000}"
}

# What went wrong when no answer came, in one line.
fetch_error() {
    if [ "$downloader" = curl ]; then
        sed -n 's/^curl: ([0-9]*) //p' "$scratch/fetch.err" | tail -n 1
    else
        grep -v '^ \|^--\|^Resolving\|^Connecting\|^HTTP request\|^$' "$scratch/fetch.err" | tail -n 1
    fi
}

# sha256 FILE: the file's digest in lower-case hexadecimal.
sha256() {
    if command -v sha256sum >/dev/null 2>&1; then
        sum=$(sha256sum <"$1") || return 1
    elif command -v shasum >/dev/null 2>&1; then
        sum=$(shasum -a 256 <"$1") || return 1
    else
        sum=$(openssl dgst -sha256 <"$1") || return 1
        sum=${sum##* }
    fi
    printf '%s\n' "${sum%% *}" | tr 'A-F' 'a-f'
}

case ${1:-} in
-h | --help)
    usage
    exit 0
    ;;
-*) fail "unknown option ${1}: $(usage)" ;;
esac
[ $# -le 1 ] || fail "$(usage)"

if [ $# -eq 1 ] && [ -n "$1" ]; then
    dir=$1
elif [ -n "${VESK_INSTALL_DIR:-}" ]; then
    dir=$VESK_INSTALL_DIR
elif [ -n "${HOME:-}" ]; then
    dir=$HOME/.local/bin
else
    fail "HOME is not set: name the folder to install vesk in (sh install.sh FOLDER)"
fi
case $dir in /*) ;; *) dir=$(pwd)/$dir ;; esac

case $(uname -s) in
Linux) os=linux ;;
Darwin) os=darwin ;;
*) fail "vesk has no build for $(uname -s) here: see the service's downloads for other systems" ;;
esac
case $(uname -m) in
x86_64 | amd64) arch=amd64 ;;
aarch64 | arm64) arch=arm64 ;;
*) fail "vesk has no build for the processor $(uname -m)" ;;
esac

api=${VESK_API_URL:-$default_api}
while :; do
    case $api in
    */) api=${api%/} ;;
    *) break ;;
    esac
done
case $(check_address "$api") in
ok) ;;
plain) fail "\"$api\": the API address must start with https:// (or http:// on this computer)" ;;
*) fail "\"${VESK_API_URL:-}\" is not an API address (https://…)" ;;
esac

# BusyBox's wget takes none of the options used here, and checks no certificate in many builds.
downloader=
if command -v curl >/dev/null 2>&1; then
    downloader=curl
elif command -v wget >/dev/null 2>&1; then
    case $(wget --version 2>&1) in *"GNU Wget"*) downloader=wget ;; esac
fi
[ -n "$downloader" ] ||
    fail "neither curl nor GNU wget is installed: install one of them and run this again"
command -v sha256sum >/dev/null 2>&1 || command -v shasum >/dev/null 2>&1 ||
    command -v openssl >/dev/null 2>&1 ||
    fail "nothing here can check a SHA-256 digest: install coreutils (sha256sum) or openssl"
agent="vesk-install ($os/$arch)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-install.XXXXXX") ||
    fail "could not make a temporary folder in ${TMPDIR:-/tmp}"

status=$(fetch api "$api/cli/version?arch=$arch&os=$os&version=" "$scratch/record")
case $status in
000 | "")
    why=$(fetch_error)
    fail "could not reach $api${why:+: $why}"
    ;;
2??)
    if [ $(($(wc -c <"$scratch/record"))) -gt "$record_limit" ]; then
        fail "the service's version answer is too large"
    fi
    read_record release "$scratch/record" >"$scratch/fields" ||
        fail "unexpected answer from the API: $(sed -n 's/^invalid //p' "$scratch/fields")"
    ;;
*)
    message=$(read_record error "$scratch/record" 2>/dev/null) || message=
    case $message in invalid*) message= ;; esac
    fail "the service refused the version request (HTTP $status)${message:+: $message}"
    ;;
esac

latest=0 has_asset=0 version= url= digest=
while IFS= read -r line; do
    case $line in
    "latest "*) latest=${line#latest } ;;
    "asset "*) has_asset=${line#asset } ;;
    "version "*) version=${line#version } ;;
    "url "*) url=${line#url } ;;
    "sha256 "*) digest=${line#sha256 } ;;
    esac
done <"$scratch/fields"
[ "$latest" = 1 ] || fail "no vesk release is published yet"
[ "$has_asset" = 1 ] || fail "vesk $version has no download for $os/$arch yet"
[ "$(check_address "$url")" = ok ] || fail "the download address is not https: refusing it"
[ ! -d "$dir/vesk" ] || fail "$dir/vesk is a folder: move it away, or name another folder"

(umask "$user_umask" && mkdir -p -- "$dir") 2>/dev/null && [ -d "$dir" ] ||
    fail "could not make the folder $dir"
partial=$(mktemp "$dir/.vesk-install.XXXXXX" 2>/dev/null) ||
    fail "cannot write to $dir: name a folder of yours (sh install.sh FOLDER)"

printf 'Downloading vesk %s for %s/%s…\n' "$version" "$os" "$arch"
status=$(fetch download "$url" "$partial")
case $status in
unsafe) fail "the download redirected somewhere unsafe" ;;
000 | "")
    why=$(fetch_error)
    fail "could not download vesk${why:+: $why}"
    ;;
200) ;;
*) fail "could not download vesk: HTTP $status" ;;
esac
# (Some wc pad the count with spaces: the arithmetic takes them away.)
if [ $(($(wc -c <"$partial"))) -gt "$download_limit" ] || [ "$(sha256 "$partial")" != "$digest" ]; then
    fail "the download does not match its published SHA-256: nothing was installed"
fi

chmod 755 "$partial" || fail "could not make $partial executable"
mv -f -- "$partial" "$dir/vesk" || fail "could not put vesk in $dir"
partial=
printf '✓ vesk %s installed: %s\n' "$version" "$dir/vesk"

case :${PATH:-}: in
*:"$dir":* | *:"$dir"/:*) ;;
*)
    printf '\n%s is not on your PATH. ' "$dir"
    case ${SHELL:-} in
    */fish) printf 'Add it with: fish_add_path "%s"\n' "$dir" ;;
    *)
        case ${SHELL:-} in
        */zsh) profile='~/.zshrc' ;;
        */bash) profile='~/.bashrc' ;;
        *) profile='~/.profile' ;;
        esac
        printf 'Add it for new shells with:\n'
        printf '    echo '\''export PATH="%s:$PATH"'\'' >>%s\n' "$dir" "$profile"
        printf 'and for this one with: export PATH="%s:$PATH"\n' "$dir"
        ;;
    esac
    ;;
esac

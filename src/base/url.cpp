/*
 * Splits URL text into its parts and joins the parts back into text. parseURL cuts off the
 * fragment, parseBody then takes away scheme, query and authority in that order, and setPath
 * stores what remains; the first failure ends the parse. Path, host, user and fragment are kept
 * decoded, while the query and the opaque part stay as written. A raw spelling of path or fragment
 * is kept only when the default escaping would not reproduce it, and it is used for output only
 * while it still decodes to the stored value.
 */
#include "base/url.hpp"

#include "base/format.hpp"
#include "base/quote.hpp"

namespace vesk {

namespace {

// The part of the URL a text belongs to: it decides which bytes shouldEscape leaves bare and which
// escapes unescape accepts.
enum class Mode { Path, Host, Zone, UserPassword, Fragment };

bool alnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a digit that isHex accepts; any other character gives a meaningless number.
int unhex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The set ends before its literal's terminator, so a zero byte is never found in it.
bool among(unsigned char c, std::string_view set) {
    return set.find(static_cast<char>(c)) != set.npos;
}

// The order of the tests matters: the host's wider set comes before the reserved characters, so
// ':' stays bare in a host while '/', '?' and '@' fall to the default case and are escaped. Bytes
// from 0x80 up match no set and are escaped in every mode.
bool shouldEscape(unsigned char c, Mode mode) {
    if (alnum(c)) return false;
    // A host may hold the sub-delimiters, and the brackets and quotes of odd but valid names.
    if ((mode == Mode::Host || mode == Mode::Zone) && among(c, "!$&'()*+,;=:[]<>\"")) return false;
    if (among(c, "-_.~")) return false;
    if (among(c, "$&+,/:;=?@")) {
        switch (mode) {
            case Mode::Path:
                // A bare '?' would end the path and begin the query when the text is parsed again.
                return c == '?';
            case Mode::UserPassword:
                return c == '@' || c == '/' || c == '?' || c == ':';
            case Mode::Fragment:
                return false;
            default:
                return true;
        }
    }
    if (mode == Mode::Fragment && among(c, "!()*")) return false;
    return true;
}

// Works in two passes: the first checks the whole text and the second decodes it, so the second
// can read two digits after each '%' without testing bounds.
Result<std::string> unescape(std::string_view s, Mode mode) {
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '%') {
            // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it,
            // while "%41" has size 3 and passes.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
                std::string_view bad = s.substr(i, 3);
                return fail("invalid URL escape " + quote(bad));
            }
            // A host may only escape bytes of multi-byte characters (and "%" itself, in a zone).
            if (mode == Mode::Host && unhex(s[i + 1]) < 8 && s.substr(i, 3) != "%25") {
                return fail("invalid URL escape " + quote(s.substr(i, 3)));
            }
            if (mode == Mode::Zone) {
                auto v = static_cast<unsigned char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
                // A zone may escape only a space, '%' or a byte that could stand bare in a host:
                // "%41" passes, "%2F" does not.
                if (s.substr(i, 3) != "%25" && v != ' ' && shouldEscape(v, Mode::Host)) {
                    return fail("invalid URL escape " + quote(s.substr(i, 3)));
                }
            }
            i += 3;
            continue;
        }
        auto c = static_cast<unsigned char>(s[i]);
        // Unescaped bytes from 0x80 up are let through, so a host may be written directly in
        // UTF-8.
        if ((mode == Mode::Host || mode == Mode::Zone) && c < 0x80 && shouldEscape(c, mode)) {
            return fail("invalid character " + quote(s.substr(i, 1)) + " in host name");
        }
        ++i;
    }
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            out += static_cast<char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string escape(std::string_view s, Mode mode) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    // The loop variable is unsigned so that c >> 4 stays within 0 to 15 as an index; '?' (0x3F)
    // becomes "%3F".
    for (unsigned char c : s) {
        if (shouldEscape(c, mode)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Accepts some characters that escape would encode, such as '!' in a path, so that a raw spelling
// using them can be kept. A '%' passes without a look at its digits, which is why callers also run
// unescape.
bool validEncoded(std::string_view s, Mode mode) {
    for (unsigned char c : s) {
        if (!among(c, "!$&'()*+,;=:@[]%") && shouldEscape(c, mode)) return false;
    }
    return true;
}

// The text includes its colon. An empty text and a lone ":" both pass, and only digits are looked
// for, not a range.
bool validOptionalPort(std::string_view port) {
    if (port.empty()) return true;
    if (port[0] != ':') return false;
    for (char c : port.substr(1)) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

Result<std::string> parseHost(std::string_view host) {
    if (host.starts_with('[')) {
        // Colons inside the brackets belong to the address, so a port is looked for only after the
        // last ']'.
        std::size_t close = host.rfind(']');
        if (close == std::string_view::npos) return fail("missing ']' in host");
        std::string_view colonPort = host.substr(close + 1);
        if (!validOptionalPort(colonPort))
            return fail("invalid port " + quote(colonPort) + " after host");
        // An IPv6 zone ("%25" then the zone) has escaping rules of its own.
        std::size_t zone = host.substr(0, close).find("%25");
        // "[fe80::1%25en0]:80" is cut into "[fe80::1", "%25en0" and "]:80", each decoded by its
        // own rules, giving "[fe80::1%en0]:80". Writing the host out turns that '%' into "%25"
        // again.
        if (zone != std::string_view::npos) {
            auto a = unescape(host.substr(0, zone), Mode::Host);
            if (!a) return a;
            auto b = unescape(host.substr(zone, close - zone), Mode::Zone);
            if (!b) return b;
            auto c = unescape(host.substr(close), Mode::Host);
            if (!c) return c;
            return *a + *b + *c;
        }
    } else if (std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        std::string_view colonPort = host.substr(colon);
        if (!validOptionalPort(colonPort))
            return fail("invalid port " + quote(colonPort) + " after host");
    }
    return unescape(host, Mode::Host);
}

Status parseAuthority(std::string_view authority, URL& url) {
    // The last '@' ends the user information, so "a@b@host" has the user "a@b" and the host
    // "host".
    std::size_t at = authority.rfind('@');
    auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
    if (!host) return fail(host.error());
    url.Host = *host;
    if (at == std::string_view::npos) return {};
    std::string_view userinfo = authority.substr(0, at);
    // Checked before decoding: other characters, non-ASCII ones included, must arrive
    // percent-escaped.
    for (unsigned char c : userinfo) {
        bool ok = alnum(c) || std::string_view("-._:~!$&'()*+,;=%@").find(static_cast<char>(c)) !=
                                  std::string_view::npos;
        if (!ok) return fail("net/url: invalid userinfo");
    }
    URL::Userinfo user;
    // The first colon separates the two, so "u:p:q" gives the password "p:q". Without a colon,
    // substr takes the whole text as the name.
    std::size_t colon = userinfo.find(':');
    auto name = unescape(userinfo.substr(0, colon), Mode::UserPassword);
    if (!name) return fail(name.error());
    user.username = *name;
    if (colon != std::string_view::npos) {
        auto password = unescape(userinfo.substr(colon + 1), Mode::UserPassword);
        if (!password) return fail(password.error());
        user.password = *password;
        // Tells "u:@host" from "u@host", so that string() writes the colon back for an empty
        // password.
        user.hasPassword = true;
    }
    url.User = user;
    return {};
}

Status setPath(URL& url, std::string_view p) {
    auto path = unescape(p, Mode::Path);
    if (!path) return fail(path.error());
    url.Path = *path;
    // "/a%2Fb" decodes to "/a/b", which escapes to "/a/b" and not to the text given, so the raw
    // form is kept; otherwise the encoded slash would turn into a separator on output.
    url.RawPath = escape(url.Path, Mode::Path) == p ? "" : std::string(p);
    return {};
}

// The scheme, when `raw` starts with one; a colon before any scheme letter is an error.
Result<std::pair<std::string, std::string_view>> takeScheme(std::string_view raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            // A scheme starts with a letter, so the whole text is handed back with an empty
            // scheme.
            if (i == 0) return std::pair{std::string(), raw};
            continue;
        }
        if (c == ':') {
            if (i == 0) return fail("missing protocol scheme");
            return std::pair{std::string(raw.substr(0, i)), raw.substr(i + 1)};
        }
        // Any other character rules out a scheme, so a later colon, as in "/a:b", is left in the
        // text.
        break;
    }
    return std::pair{std::string(), raw};
}

Status parseBody(std::string_view raw, URL& url) {
    for (unsigned char c : raw) {
        if (c < ' ' || c == 0x7F) return fail("net/url: invalid control character in URL");
    }
    // Stored directly, which leaves RawPath empty; escapedPath has a matching case that writes the
    // star unescaped.
    if (raw == "*") {
        url.Path = "*";
        return {};
    }
    auto scheme = takeScheme(raw);
    if (!scheme) return fail(scheme.error());
    for (char c : scheme->first) {
        url.Scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    std::string_view rest = scheme->second;
    // A lone '?' at the end is an empty query, remembered so that string() can write it back. In
    // "a?b?" the first '?' comes earlier, so the query is "b?".
    if (rest.ends_with('?') && rest.find('?') == rest.size() - 1) {
        url.ForceQuery = true;
        rest.remove_suffix(1);
    } else if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
        url.RawQuery = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (!rest.starts_with('/')) {
        if (!url.Scheme.empty()) {
            url.Opaque = std::string(rest);
            return {};
        }
        // Without this, "1a:b", which takeScheme returns with no scheme, would pass as a relative
        // path.
        if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
            return fail("first path segment in URL cannot contain colon");
        }
    }
    if ((!url.Scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
        std::string_view authority = rest.substr(2);
        // Cleared first, so that "//host" without a further slash ends with an empty path.
        rest = {};
        if (std::size_t slash = authority.find('/'); slash != std::string_view::npos) {
            rest = authority.substr(slash);
            authority = authority.substr(0, slash);
        }
        if (auto s = parseAuthority(authority, url); !s) return s;
    } else if (!url.Scheme.empty() && rest.starts_with('/')) {
        // Records "scheme:/path", so that string() does not add "//" to it.
        url.OmitHost = true;
    }
    return setPath(url, rest);
}

}  // namespace

Result<URL> parseURL(std::string_view raw) {
    // The fragment goes first, because a '?' or ':' after '#' belongs to it and must not be read
    // as query or scheme.
    std::size_t hash = raw.find('#');
    std::string_view body = raw.substr(0, hash);
    URL url;
    auto why = [&](const Error& e) {
        return fail(format("parse %s: %s", quote(body).c_str(), e.text().c_str()));
    };
    if (auto s = parseBody(body, url); !s) return why(s.error());
    if (hash != std::string_view::npos) {
        std::string_view frag = raw.substr(hash + 1);
        auto fragment = unescape(frag, Mode::Fragment);
        if (!fragment) {
            return fail(
                format("parse %s: %s", quote(raw).c_str(), fragment.error().text().c_str()));
        }
        url.Fragment = *fragment;
        url.RawFragment = escape(url.Fragment, Mode::Fragment) == frag ? "" : std::string(frag);
    }
    return url;
}

// For "[::1]:80" the last colon starts a valid port, leaving "[::1]" and then "::1". For "[::1]"
// the last colon is followed by "1]", which is no port, so nothing is cut before the brackets go.
std::string URL::hostname() const {
    std::string_view host = Host;
    std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos && validOptionalPort(host.substr(colon)))
        host = host.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return std::string(host);
}

std::string URL::port() const {
    std::string_view host = Host;
    std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos && validOptionalPort(host.substr(colon))) {
        return std::string(host.substr(colon + 1));
    }
    return "";
}

std::string URL::escapedPath() const {
    // A Path changed after parsing no longer matches RawPath, and is then escaped afresh.
    if (!RawPath.empty() && validEncoded(RawPath, Mode::Path)) {
        auto p = unescape(RawPath, Mode::Path);
        if (p && *p == Path) return RawPath;
    }
    if (Path == "*") return "*";
    return escape(Path, Mode::Path);
}

std::string URL::string() const {
    std::string out;
    if (!Scheme.empty()) out += Scheme + ":";
    if (!Opaque.empty()) {
        out += Opaque;
    } else {
        if (!Scheme.empty() || !Host.empty() || User) {
            if (!(OmitHost && Host.empty() && !User)) {
                if (!Host.empty() || !Path.empty() || User) out += "//";
                if (User) {
                    out += escape(User->username, Mode::UserPassword);
                    if (User->hasPassword) out += ":" + escape(User->password, Mode::UserPassword);
                    out += "@";
                }
                out += escape(Host, Mode::Host);
            }
        }
        std::string path = escapedPath();
        // Keeps a path without a leading slash from running into the host name.
        if (!path.empty() && path[0] != '/' && !Host.empty()) out += '/';
        // With nothing before it, a path such as "a:b" would be read back as scheme "a"; it
        // becomes "./a:b".
        if (out.empty() && path.substr(0, path.find('/')).find(':') != std::string::npos)
            out += "./";
        out += path;
    }
    if (ForceQuery || !RawQuery.empty()) out += "?" + RawQuery;
    // An empty fragment is not written, so "x#" comes back as "x".
    if (!Fragment.empty()) {
        std::string frag = escape(Fragment, Mode::Fragment);
        if (!RawFragment.empty() && validEncoded(RawFragment, Mode::Fragment)) {
            auto f = unescape(RawFragment, Mode::Fragment);
            if (f && *f == Fragment) frag = RawFragment;
        }
        out += "#" + frag;
    }
    return out;
}

}  // namespace vesk

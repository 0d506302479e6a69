/*
 * Has the openssl tool create a short-lived certificate and key in a new temporary folder, then
 * fills a second folder with a hashed copy for clients that look trust up by folder. The first
 * call to testCert does this work through make; a static holder keeps the result for later calls
 * and deletes the folder as the process exits.
 */
#include "test_cert.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "process.hpp"

namespace vesk::testing {

namespace {

TestCert make() {
    // mkdtemp fills in the X's in place, so it needs a writable string, which afterwards holds the
    // real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-cert-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    std::filesystem::path dir = pattern;
    // Tests may run vesk as another user, who must still be able to read the certificate.
    std::filesystem::permissions(
        dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                 std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                 std::filesystem::perms::others_exec);
    TestCert made{dir / "cert.pem", dir / "key.pem", dir / "trusted"};
    Launch openssl;
    openssl.program = "/usr/bin/openssl";
    openssl.args = {"req",
                    "-x509",
                    "-newkey",
                    "ec",
                    "-pkeyopt",
                    "ec_paramgen_curve:prime256v1",
                    "-nodes",
                    "-days",
                    "2",
                    "-subj",
                    "/CN=127.0.0.1",
                    "-addext",
                    "subjectAltName=IP:127.0.0.1",
                    "-keyout",
                    made.key.string(),
                    "-out",
                    made.cert.string()};
    openssl.env = {{"PATH", "/usr/bin:/bin"}};
    openssl.cwd = dir;
    Outcome r = runPiped(openssl);
    if (r.status != 0) throw std::runtime_error("openssl req failed: " + r.err);
    // The copy gives rehash a folder with the certificate alone, without the key beside it.
    std::filesystem::create_directory(made.dir);
    std::filesystem::copy_file(made.cert, made.dir / "cert.pem");
    openssl.args = {"rehash", made.dir.string()};
    r = runPiped(openssl);
    if (r.status != 0) throw std::runtime_error("openssl rehash failed: " + r.err);
    // Read bits are added to the certificate, not to the key, whose mode stays as openssl left it.
    std::filesystem::permissions(
        made.cert, std::filesystem::perms::others_read | std::filesystem::perms::group_read,
        std::filesystem::perm_options::add);
    return made;
}

}  // namespace

const TestCert& testCert() {
    // Removed when the test process ends.
    static const struct Holder {
        TestCert cert = make();
        ~Holder() {
            // With an error code, remove_all does not throw on a file system error, which inside a
            // destructor would end the process.
            std::error_code ignored;
            std::filesystem::remove_all(cert.cert.parent_path(), ignored);
        }
    } holder;
    return holder.cert;
}

}  // namespace vesk::testing

#include <filesystem>

#include <gtest/gtest.h>

#include "process.hpp"
#include "routes.hpp"
#include "sandbox.hpp"
#include "service.hpp"

// The API over HTTPS: certificates are always checked, against SSL_CERT_FILE or SSL_CERT_DIR
// when they are set.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// Makes a self-signed certificate and key for `name` (the subject alternative name).
void selfSigned(const Sandbox& sandbox, const fs::path& dir, const std::string& altName) {
    fs::create_directories(dir);
    Launch l = sandbox.launch(
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", (dir / "key.pem").string(), "-out", (dir / "cert.pem").string(), "-days", "2",
         "-subj", "/CN=vesk test", "-addext", "subjectAltName=" + altName});
    l.program = "/usr/bin/openssl";
    Outcome r = runPiped(l);
    ASSERT_EQ(r.status, 0) << r.err;
}

class Tls : public ::testing::Test {
  protected:
    void SetUp() override {
        selfSigned(sandbox, sandbox.root() / "trusted", "IP:127.0.0.1");
        selfSigned(sandbox, sandbox.root() / "other", "IP:127.0.0.1");
        selfSigned(sandbox, sandbox.root() / "misnamed", "DNS:api.example.com");
    }

    // A local service over HTTPS with the certificate in `dir`, and a session signed in to it.
    std::unique_ptr<local::Service> secureService(const fs::path& dir) {
        local::Options options;
        options.certFile = (dir / "cert.pem").string();
        options.keyFile = (dir / "key.pem").string();
        auto service = std::make_unique<local::Service>(options);
        local::installRoutes(*service);
        EXPECT_GT(service->start(), 0);
        sandbox.signIn(service->api());
        service->edit([](local::State& state) { state.access["test-access"] = "dev@example.com"; });
        return service;
    }

    Outcome whoami(const local::Service& service, const Env& extra) const {
        Launch l = sandbox.launch({"whoami"}, service.api());
        for (const auto& [k, v] : extra) l.env[k] = v;
        return runPiped(l);
    }

    Sandbox sandbox;
};

TEST_F(Tls, UntrustedCertificateIsRefused) {
    auto service = secureService(sandbox.root() / "trusted");
    ASSERT_TRUE(service->api().starts_with("https://127.0.0.1:"));
    const std::string refused = "vesk: could not reach " + service->api() + ": ";
    const Env cases[] = {
        {},
        {{"SSL_CERT_FILE", (sandbox.root() / "other" / "cert.pem").string()}},
        {{"SSL_CERT_FILE", (sandbox.root() / "missing.pem").string()}},
    };
    for (const Env& env : cases) {
        Outcome r = whoami(*service, env);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(refused)) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_TRUE(service->requests().empty());
}

TEST_F(Tls, CertificateNamedBySslCertFileOrDirIsTrusted) {
    auto service = secureService(sandbox.root() / "trusted");
    const std::string identity = "dev@example.com (dev) · hobby plan · " + service->api() + "\n";

    Outcome r =
        whoami(*service, {{"SSL_CERT_FILE", (sandbox.root() / "trusted" / "cert.pem").string()}});
    EXPECT_EQ(r.out, identity);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // A folder of certificates is looked up by subject hash, as `openssl rehash` names them.
    fs::path dir = sandbox.root() / "certs";
    fs::create_directories(dir);
    fs::copy_file(sandbox.root() / "trusted" / "cert.pem", dir / "trusted.pem");
    Launch rehash = sandbox.launch({"rehash", dir.string()});
    rehash.program = "/usr/bin/openssl";
    ASSERT_EQ(runPiped(rehash).status, 0);
    r = whoami(*service, {{"SSL_CERT_DIR", dir.string()}});
    EXPECT_EQ(r.out, identity);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(service->requests("GET", "/me").size(), 2u);
}

TEST_F(Tls, TrustedCertificateForAnotherNameIsRefused) {
    auto service = secureService(sandbox.root() / "misnamed");
    Outcome r =
        whoami(*service, {{"SSL_CERT_FILE", (sandbox.root() / "misnamed" / "cert.pem").string()}});
    EXPECT_TRUE(r.err.starts_with("vesk: could not reach " + service->api() + ": ")) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(service->requests().empty());
}

}  // namespace
}  // namespace vesk::testing

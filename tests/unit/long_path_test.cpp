#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/long_path.hpp"

namespace vesk {
namespace {

struct LongPathCase {
    const char* path;
    std::optional<std::string> form;
};

class LongPath : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(LongPath, IsTheFormTheSystemTakesAsItIs) {
    EXPECT_EQ(longPathForm(GetParam().path), GetParam().form) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongPath,
    ::testing::Values(
        // Drive paths.
        LongPathCase{"C:\\Users\\José Müller\\src\\app.js",
                     "\\\\?\\C:\\Users\\José Müller\\src\\app.js"},
        LongPathCase{"C:/Users/a/b.txt", "\\\\?\\C:\\Users\\a\\b.txt"},
        LongPathCase{"d:\\", "\\\\?\\d:\\"}, LongPathCase{"C:\\a\\\\b\\", "\\\\?\\C:\\a\\b"},
        // "." and ".." are resolved first: the system no longer does it in this form.
        LongPathCase{"C:\\a\\.\\b\\..\\c", "\\\\?\\C:\\a\\c"},
        LongPathCase{"C:\\a\\b\\..\\..\\..\\c", "\\\\?\\C:\\c"},
        LongPathCase{"C:\\a\\..", "\\\\?\\C:\\"},
        LongPathCase{"C:\\a\\...\\b", "\\\\?\\C:\\a\\...\\b"},
        // UNC paths keep their server and share, whatever ".." follows.
        LongPathCase{"\\\\server\\share\\dir\\file", "\\\\?\\UNC\\server\\share\\dir\\file"},
        LongPathCase{"//server/share/x/../y", "\\\\?\\UNC\\server\\share\\y"},
        LongPathCase{"\\\\server\\share\\..\\..\\x", "\\\\?\\UNC\\server\\share\\x"},
        LongPathCase{"\\\\server\\share", "\\\\?\\UNC\\server\\share\\"},
        LongPathCase{"\\\\server", std::nullopt}, LongPathCase{"\\\\server\\", std::nullopt},
        // Already in the form.
        LongPathCase{"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b"},
        LongPathCase{"\\\\?\\UNC\\s\\x", "\\\\?\\UNC\\s\\x"},
        // Not absolute: made absolute by the caller first.
        LongPathCase{"relative\\path", std::nullopt},
        LongPathCase{"\\rooted\\on\\the\\drive", std::nullopt},
        LongPathCase{"C:drive-relative", std::nullopt}, LongPathCase{"", std::nullopt}));

}  // namespace
}  // namespace vesk

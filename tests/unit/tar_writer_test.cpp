/*
 * Checks the tar writer down to single bytes. Small helpers read an archive back without the
 * writer's own code: runs lists the non-zero stretches, parse takes a 512-byte header apart and
 * records splits the data of an extended header. The tests either stream entries through begin,
 * write, end and close into a string, or call TarWriter::header alone, which returns the header
 * blocks for one name, size and exec flag.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive/tar_writer.hpp"

namespace vesk::archive {
namespace {

using namespace std::string_literals;

// The archive as runs of non-zero bytes with their offsets: every other byte is zero.
std::vector<std::pair<std::size_t, std::string>> runs(const std::string& tar) {
    std::vector<std::pair<std::size_t, std::string>> out;
    for (std::size_t i = 0; i < tar.size();) {
        if (tar[i] == '\0') {
            ++i;
            continue;
        }
        // Without a further zero byte the run reaches to the end of the archive.
        std::size_t j = tar.find('\0', i);
        if (j == std::string::npos) j = tar.size();
        out.emplace_back(i, tar.substr(i, j - i));
        i = j;
    }
    return out;
}

struct Header {
    std::string name, prefix, mode, size, type;
    bool checksumOk = false;
};

// Cuts the field at its first zero byte. A field filled to the end has none, such as a name of
// exactly 100 bytes, and then comes back whole.
std::string field(const std::string& block, std::size_t at, std::size_t n) {
    std::string f = block.substr(at, n);
    return f.substr(0, f.find('\0'));
}

Header parse(const std::string& block) {
    Header h{field(block, 0, 100), field(block, 345, 155), field(block, 100, 8),
             field(block, 124, 12), field(block, 156, 1)};
    unsigned sum = 0;
    // The checksum is the sum of all 512 header bytes, with its own eight bytes at 148 counted as
    // spaces. Bytes are added as unsigned, or those of a non-ASCII name could count as negative.
    for (std::size_t i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
    h.checksumOk = std::stoul(block.substr(148, 6), nullptr, 8) == sum;
    return h;
}

// The records of an extended header's data, each checked for its own length.
std::map<std::string, std::string> records(std::string data) {
    std::map<std::string, std::string> out;
    while (!data.empty() && data[0] != '\0') {
        // A record is "length key=value\n", and the length covers the whole record. For "19
        // path=...\n" the space is at 2 and the "=" at 7, so the key has 7 - 2 - 1 = 4 bytes and
        // the value 19 - 7 - 2 = 10.
        std::size_t space = data.find(' ');
        std::size_t length = std::stoul(data.substr(0, space));
        std::string rec = data.substr(0, length);
        EXPECT_EQ(rec.back(), '\n') << rec;
        std::size_t eq = rec.find('=');
        out[rec.substr(space + 1, eq - space - 1)] = rec.substr(eq + 1, rec.size() - eq - 2);
        data = data.substr(length);
    }
    return out;
}

// Writes whole entries of name, data and exec flag and returns the archive. It uses EXPECT because
// the ASSERT macros can't be used in a function that returns a value.
std::string write(const std::vector<std::tuple<std::string, std::string, bool>>& entries) {
    std::string out;
    TarWriter tar([&out](const char* d, std::size_t n) {
        out.append(d, n);
        return Status{};
    });
    for (const auto& [name, data, exec] : entries) {
        EXPECT_TRUE(tar.begin(name, static_cast<std::int64_t>(data.size()), exec));
        EXPECT_TRUE(tar.write(data.data(), data.size()));
        EXPECT_TRUE(tar.end());
    }
    EXPECT_TRUE(tar.close());
    return out;
}

// The plain entries are byte for byte what libarchive writes in its restricted pax format; the
// extended header follows the same field layout.
TEST(TarWriter, ASmallArchiveByteForByte) {
    // 111 bytes, too long for the name field alone. The slash between the two parts is stored in
    // neither field.
    const std::string split = std::string(60, 'p') + "/" + std::string(50, 'n');
    std::string tar = write({{"a.txt", "abc", false},
                             {"bin/run", "#!/bin/sh\nexit 0", true},
                             {split, "", false},
                             {"d\xc3\xa9j\xc3\xa0.txt", "\xc3\xa9", false}});
    // Five headers, as the non-ASCII name needs an extended one too, then four data blocks, as the
    // third entry is empty and the path record takes one, and two zero blocks at the end.
    ASSERT_EQ(tar.size(), 5 * 512u + 4 * 512u + 1024u);
    // Size, time and checksum form one run because the first two end in a space and not in a zero
    // byte. Sizes are octal: the script's 16 bytes read 20, and the 19-byte path record reads 23.
    const std::vector<std::pair<std::size_t, std::string>> want = {
        {0, "a.txt"},
        {100, "000644 "},
        {108, "000000 "},
        {116, "000000 "},
        {124, "00000000003 00000000000 010137"},
        {155, " 0"},
        {257, "ustar"},
        {263, "00"},
        {329, "000000 "},
        {337, "000000 "},
        {512, "abc"},
        {1024, "bin/run"},
        {1124, "000755 "},
        {1132, "000000 "},
        {1140, "000000 "},
        {1148, "00000000020 00000000000 010457"},
        {1179, " 0"},
        {1281, "ustar"},
        {1287, "00"},
        {1353, "000000 "},
        {1361, "000000 "},
        {1536, "#!/bin/sh\nexit 0"},
        {2048, std::string(50, 'n')},
        {2148, "000644 "},
        {2156, "000000 "},
        {2164, "000000 "},
        {2172, "00000000000 00000000000 037051"},
        {2203, " 0"},
        {2305, "ustar"},
        {2311, "00"},
        {2377, "000000 "},
        {2385, "000000 "},
        {2393, std::string(60, 'p')},
        {2560, "PaxHeader/d\xc3\xa9j\xc3\xa0.txt"},
        {2660, "000644 "},
        {2668, "000000 "},
        {2676, "000000 "},
        {2684, "00000000023 00000000000 013606"},
        {2715, " x"},
        {2817, "ustar"},
        {2823, "00"},
        {2889, "000000 "},
        {2897, "000000 "},
        {3072, "19 path=d\xc3\xa9j\xc3\xa0.txt\n"},
        {3584, "d\xc3\xa9j\xc3\xa0.txt"},
        {3684, "000644 "},
        {3692, "000000 "},
        {3700, "000000 "},
        {3708, "00000000002 00000000000 011632"},
        {3739, " 0"},
        {3841, "ustar"},
        {3847, "00"},
        {3913, "000000 "},
        {3921, "000000 "},
        {4096, "\xc3\xa9"},
    };
    EXPECT_EQ(runs(tar), want);
}

TEST(TarWriter, NamesGoInTheUstarFieldsWhenTheyFitAndInAPathRecordOtherwise) {
    const std::string d155 = std::string(155, 'd');
    struct Case {
        std::string what, name, prefix, rest;  // an empty rest: an extended header is needed
    };
    // In the case with two slashes, the first would leave a name of 50 + 1 + 60 = 111 bytes, so
    // the split falls on the second, which leaves 60.
    const std::vector<Case> cases = {
        {"short", "src/app/index.js", "", "src/app/index.js"},
        {"exactly 100 bytes", std::string(100, 'a'), "", std::string(100, 'a')},
        {"101 bytes, a slash leaves 100", "b/" + std::string(99, 'c'), "b", std::string(99, 'c')},
        {"the first slash that leaves a name of 100 bytes or less",
         "x/" + std::string(50, 'y') + "/" + std::string(60, 'z'), "x/" + std::string(50, 'y'),
         std::string(60, 'z')},
        {"prefix of exactly 155 bytes", d155 + "/" + std::string(100, 'n'), d155,
         std::string(100, 'n')},
        {"101 bytes without a slash", std::string(101, 'a'), "", ""},
        {"last part over 100 bytes", "dir/" + std::string(101, 'f'), "", ""},
        {"prefix of 156 bytes", std::string(156, 'd') + "/" + std::string(10, 'n'), "", ""},
        {"a component over 255 bytes", "dir/" + std::string(300, 'c') + "/f", "", ""},
        {"non-ASCII", "caf\xc3\xa9.txt", "", ""},
        {"non-ASCII that would fit", "a/\xe2\x82\xac", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string blocks = TarWriter::header(c.name, 7, false);
        if (!c.rest.empty()) {
            ASSERT_EQ(blocks.size(), 512u);
            Header h = parse(blocks);
            EXPECT_EQ(h.prefix, c.prefix);
            EXPECT_EQ(h.name, c.rest);
            EXPECT_EQ(h.type, "0");
            EXPECT_TRUE(h.checksumOk);
            continue;
        }
        // At least three blocks: the extended header, its data and the entry's ordinary header.
        ASSERT_GE(blocks.size(), 1536u);
        ASSERT_EQ(blocks.size() % 512, 0u);
        Header ext = parse(blocks.substr(0, 512));
        EXPECT_EQ(ext.type, "x");
        EXPECT_TRUE(ext.checksumOk);
        std::size_t dataSize = std::stoul(ext.size, nullptr, 8);
        // The data is padded to whole blocks: 111 bytes of records take 512, which makes 1536 in
        // all.
        EXPECT_EQ(blocks.size(), 512 + (dataSize + 511) / 512 * 512 + 512);
        auto recs = records(blocks.substr(512, dataSize));
        EXPECT_EQ(recs, (std::map<std::string, std::string>{{"path", c.name}}));
        Header h = parse(blocks.substr(blocks.size() - 512));
        EXPECT_EQ(h.type, "0");
        EXPECT_EQ(h.size, "00000000007 ");
        EXPECT_EQ(h.mode, "000644 ");
        EXPECT_TRUE(h.checksumOk);
    }
}

TEST(TarWriter, RecordLengthsCountTheirOwnDigits) {
    // "NN path=...\n" grows from two to three digits around a value of 91 bytes.
    for (std::size_t n = 85; n <= 95; ++n) {
        // The two-byte é forces an extended header at any length, and n counts bytes. A value of
        // 90 gives 7 + 90 + 2 = 99; with 91, two digits would make 100, so a third is needed and
        // the length is 101.
        std::string name = "\xc3\xa9" + std::string(n - 2, 'x');
        std::string blocks = TarWriter::header(name, 0, false);
        Header ext = parse(blocks.substr(0, 512));
        std::size_t dataSize = std::stoul(ext.size, nullptr, 8);
        EXPECT_EQ(records(blocks.substr(512, dataSize)).at("path"), name);
        // The data holds a single record, so the number it starts with must equal the size in the
        // header.
        EXPECT_EQ(std::to_string(dataSize), blocks.substr(512, blocks.find(' ', 512) - 512));
    }
}

TEST(TarWriter, NamesThatAreNotUtf8AreMarkedBinary) {
    std::string name = "bad\xff\xfe.txt";
    std::string blocks = TarWriter::header(name, 1, false);
    std::size_t dataSize = std::stoul(parse(blocks.substr(0, 512)).size, nullptr, 8);
    // The map sorts by key, so this doesn't check the order of the records in the archive.
    EXPECT_EQ(records(blocks.substr(512, dataSize)),
              (std::map<std::string, std::string>{{"hdrcharset", "BINARY"}, {"path", name}}));
}

TEST(TarWriter, ASizeBeyondTheUstarFieldGoesInASizeRecord) {
    // 8 GiB - 1 is the largest size 11 octal digits hold.
    std::string fits = TarWriter::header("a", (std::int64_t(1) << 33) - 1, true);
    ASSERT_EQ(fits.size(), 512u);
    EXPECT_EQ(parse(fits).size, "77777777777 ");
    EXPECT_EQ(parse(fits).mode, "000755 ");

    std::string big = TarWriter::header("a", std::int64_t(1) << 33, true);
    std::size_t dataSize = std::stoul(parse(big.substr(0, 512)).size, nullptr, 8);
    // The path record comes along even though "a" would fit in the name field.
    EXPECT_EQ(records(big.substr(512, dataSize)),
              (std::map<std::string, std::string>{{"path", "a"}, {"size", "8589934592"}}));
    Header h = parse(big.substr(big.size() - 512));
    EXPECT_EQ(h.name, "a");
    // The ordinary header holds zero, as the real size stands only in the size record.
    EXPECT_EQ(h.size, "00000000000 ");
    EXPECT_TRUE(h.checksumOk);
}

TEST(TarWriter, DataMustMatchTheAnnouncedSize) {
    std::string out;
    TarWriter tar([&out](const char* d, std::size_t n) {
        out.append(d, n);
        return Status{};
    });
    ASSERT_TRUE(tar.begin("a", 3, false));
    // Four bytes exceed the announced three. The refused write must not count, or the "ab" and "c"
    // that follow would no longer fit.
    EXPECT_FALSE(tar.write("abcd", 4));
    EXPECT_TRUE(tar.write("ab", 2));
    // Ending one byte short fails but leaves the entry open, so the missing byte can still be
    // written.
    EXPECT_FALSE(tar.end());
    EXPECT_TRUE(tar.write("c", 1));
    EXPECT_TRUE(tar.end());
    // One header and one padded data block; close was not called, so there are no end blocks.
    EXPECT_EQ(out.size(), 1024u);
}

// The sink is already called for the header, so its error comes back from begin with its text
// unchanged.
TEST(TarWriter, TheSinkErrorComesBack) {
    TarWriter tar([](const char*, std::size_t) -> Status { return fail("disk full"); });
    auto st = tar.begin("a", 0, false);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), "disk full");
}

}  // namespace
}  // namespace vesk::archive

/*
 * Tests packing a list of files into a gzipped tar archive, from the header bytes up to reading
 * the archive while it is still being written. The files are put into a sandbox and listed with
 * the size they had then; some tests change them on disk afterwards, so that list and disk
 * disagree when Pack runs. Results are checked by the system's tar, bsdtar and gzip as well as by
 * byte comparison. Failure tests also check that the temporary folder is empty again. The
 * GzipWriter tests drive the compressor alone, on descriptors they open and close themselves.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.hpp"
#include "archive/gzip_writer.hpp"
#include "archive/tar_writer.hpp"
#include "archive_reader.hpp"
#include "deep_folders.hpp"
#include "pace/archive_feed.hpp"
#include "pace/pace_rule.hpp"
#include "process.hpp"
#include "sandbox.hpp"
#include "temp_dir.hpp"

namespace vesk::archive {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using pace::ArchiveFeed;
using testing::FeedReader;
using testing::gunzip;
using testing::packAndRead;
using testing::randomBytes;
using testing::Sandbox;
using testing::TempDir;

// Gives bare names in whatever order the system lists them; the callers here only ask whether
// there are any.
std::vector<std::string> entriesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
}

// A file written into the sandbox's work folder, as the scan would list it.
struct Listed {
    std::string Rel;
    // For the tests' own use: listOf passes on the relative path, size and mode, but not this.
    std::string Abs;
    // The size as listed, which a test may let differ from the size on disk.
    std::int64_t Size = 0;
    bool Exec = false;
};

// The size is taken from the content written here, so a later change to the file leaves the entry
// with its old size, as a change after a real scan would.
Listed fileFor(const Sandbox& s, const std::string& rel, const std::string& content,
               bool exec = false) {
    s.write(rel, content);
    return Listed{rel, (s.work() / rel).string(), static_cast<std::int64_t>(content.size()), exec};
}

// The list a scan of the work folder would hand over, in the order given.
scan::FileList listOf(const Sandbox& s, const std::vector<Listed>& files) {
    scan::FileList list(s.work().string());
    for (const Listed& f : files) list.add(f.Rel, f.Size, f.Exec);
    return list;
}

// Borrows the sandbox's environment and work folder from a vesk launch, then swaps in another
// program.
testing::Outcome runTool(const Sandbox& s, const std::string& program,
                         std::vector<std::string> args) {
    testing::Launch l = s.launch(std::move(args));
    l.program = program;
    // The tools print times in local time; in UTC an entry with time 0 reads 1970-01-01 00:00 on
    // any machine.
    l.env["TZ"] = "UTC";
    return testing::runPiped(l);
}

// Splits a tool's output into lines and these into words at white space, so column widths do not
// matter. A name with a space in it would fall apart into several words, which is why the listed
// files have none.
std::vector<std::vector<std::string>> listing(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}

// The start of an archive is compared with these bytes as a whole, whichever engine wrote it.
constexpr unsigned char kGzipHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 4, 0xff};

class PackTest : public ::testing::Test {
  protected:
    Sandbox s;
    // Declared after the sandbox, so it is destroyed first: TMPDIR points elsewhere again before
    // the folder goes.
    TempDir tmp{s.tmp()};

    // Packs and keeps a copy of the archive in the sandbox for the tar tools.
    fs::path packToFile(const std::vector<Listed>& files) {
        auto a = packAndRead(listOf(s, files));
        if (!a) {
            // An ASSERT cannot be used in a function that returns a value, so the failure is
            // recorded and an empty path returned, which callers must check for.
            ADD_FAILURE() << a.error().text();
            return {};
        }
        auto path = s.root() / "upload.tar.gz";
        s.write(path, a.bytes);
        return path;
    }
};

TEST_F(PackTest, ListedByGnuTarAndBsdtar) {
    // The plain tar header has 100 bytes for a name and 155 for a prefix, joined by a slash. This
    // path is 147 bytes long but splits into a prefix of 121 and a name of 25, so it fits.
    const std::string splittable =
        std::string(60, 'd') + "/" + std::string(60, 'e') + "/file-with-a-long-name.txt";
    // 124 bytes without a slash: there is no place to split it, so it needs an extended header.
    const std::string unsplittable = std::string(120, 'u') + ".txt";
    const std::string accented = "d\xc3\xa9/\xc3\xbcn\xc3\xaf/f\xc3\xafle.txt";
    // 96 letters and ".txt" fill the name field to its last byte, leaving no room for a closing
    // NUL.
    const std::string exactly100 = std::string(96, 'h') + ".txt";
    // Both fields exactly full, 155 and 100 bytes: the longest path that still fits.
    const std::string prefix155 = std::string(155, 'p') + "/" + std::string(100, 'n');
    // One byte more than the prefix field holds, so this one has to go into an extended header
    // although its last part is short.
    const std::string prefix156 = std::string(156, 'q') + "/name";
    std::vector<Listed> files = {
        fileFor(s, "src/app/index.js", "console.log(1)\n"),
        fileFor(s, "run.sh", "#!/bin/sh\necho hi\n", true),
        fileFor(s, "empty.txt", ""),
        fileFor(s, splittable, "long\n"),
        fileFor(s, unsplittable, "longer\n"),
        fileFor(s, accented, "\xc3\xbc\n"),
        fileFor(s, exactly100, "100\n", true),
        fileFor(s, prefix155, "155\n"),
        fileFor(s, prefix156, "156\n"),
        fileFor(s, "\xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e.md", "", true),
    };
    auto archive = packToFile(files);
    ASSERT_FALSE(archive.empty());

    struct Want {
        std::string mode, size, name;
    };
    // In the order of the list, which the archive must keep. Sizes count bytes, not characters:
    // "ü" and a line feed make 3.
    const std::vector<Want> want = {
        {"-rw-r--r--", "15", "src/app/index.js"},
        {"-rwxr-xr-x", "18", "run.sh"},
        {"-rw-r--r--", "0", "empty.txt"},
        {"-rw-r--r--", "5", splittable},
        {"-rw-r--r--", "7", unsplittable},
        {"-rw-r--r--", "3", accented},
        {"-rwxr-xr-x", "4", exactly100},
        {"-rw-r--r--", "4", prefix155},
        {"-rw-r--r--", "4", prefix156},
        {"-rwxr-xr-x", "0", "\xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e.md"},
    };

    auto gnu = runTool(s, "/usr/bin/tar", {"-tvzf", archive.string()});
    EXPECT_EQ(gnu.status, 0);
    // A tool may warn about an archive and still exit with 0, so its error output has to be empty
    // too.
    EXPECT_EQ(gnu.err, "");
    auto rows = listing(gnu.out);
    ASSERT_EQ(rows.size(), want.size()) << gnu.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // GNU tar's columns are mode, owner/group, size, date, time and name.
        EXPECT_EQ(rows[i], (std::vector<std::string>{want[i].mode, "0/0", want[i].size,
                                                     "1970-01-01", "00:00", want[i].name}));
    }

    auto bsd = runTool(s, "/usr/bin/bsdtar", {"-tvzf", archive.string()});
    EXPECT_EQ(bsd.status, 0);
    EXPECT_EQ(bsd.err, "");
    rows = listing(bsd.out);
    ASSERT_EQ(rows.size(), want.size()) << bsd.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // bsdtar prints a link count, then owner and group as separate columns, and the date as
        // month, day and year.
        EXPECT_EQ(rows[i], (std::vector<std::string>{want[i].mode, "0", "0", "0", want[i].size,
                                                     "Jan", "1", "1970", want[i].name}));
    }

    // The long name that can be split needs no extended header; the others carry one.
    std::string tar = gunzip(s.read(archive));
    // An extended header holds the name as the text "path=..." while a plain header holds the name
    // alone, so searching the unpacked tar for that text shows which way a name was stored.
    EXPECT_EQ(tar.find("path=" + splittable), std::string::npos);
    EXPECT_EQ(tar.find("path=" + exactly100), std::string::npos);
    EXPECT_EQ(tar.find("path=" + prefix155), std::string::npos);
    EXPECT_NE(tar.find("path=" + prefix156 + "\n"), std::string::npos);
    EXPECT_NE(tar.find("path=" + unsplittable + "\n"), std::string::npos);
    EXPECT_NE(tar.find("path=" + accented + "\n"), std::string::npos);
    // The extended headers must not carry a character set or a time record either.
    EXPECT_EQ(tar.find("hdrcharset"), std::string::npos);
    EXPECT_EQ(tar.find("mtime"), std::string::npos);
}

// No file system holds a component this long, so the entry is written by the tar writer
// directly, and the tools must still read its whole name back.
TEST_F(PackTest, ANameNoFileSystemHoldsIsReadBackInFull) {
    // The middle part alone, 300 bytes, is too long for both the name and the prefix field.
    const std::string component300 = "deep/" + std::string(300, 'c') + "/end.txt";
    std::string tar;
    // The writer hands its output to this function piece by piece; here it is collected in memory,
    // without gzip.
    TarWriter writer([&tar](const char* data, std::size_t n) -> Status {
        tar.append(data, n);
        return {};
    });
    // The size is announced before the data: the 6 here is the length of "short\n". end completes
    // the entry, and close the archive.
    ASSERT_TRUE(writer.begin(component300, 6, false));
    ASSERT_TRUE(writer.write("short\n", 6));
    ASSERT_TRUE(writer.end());
    ASSERT_TRUE(writer.close());
    auto path = s.root() / "long.tar";
    s.write(path, tar);
    EXPECT_NE(tar.find("path=" + component300 + "\n"), std::string::npos);

    // No z among the options, since this file is a bare tar.
    auto gnu = runTool(s, "/usr/bin/tar", {"-tvf", path.string()});
    EXPECT_EQ(gnu.err, "");
    EXPECT_EQ(listing(gnu.out),
              (std::vector<std::vector<std::string>>{
                  {"-rw-r--r--", "0/0", "6", "1970-01-01", "00:00", component300}}));
    auto bsd = runTool(s, "/usr/bin/bsdtar", {"-tvf", path.string()});
    EXPECT_EQ(bsd.err, "");
    EXPECT_EQ(listing(bsd.out),
              (std::vector<std::vector<std::string>>{
                  {"-rw-r--r--", "0", "0", "0", "6", "Jan", "1", "1970", component300}}));
}

TEST_F(PackTest, ExtractsToTheSameBytes) {
    // Sizes are chosen around the 512-byte tar block: 3 MiB and 17 bytes, 513 and 1 leave a block
    // partly filled, while 4096 fills eight exactly. Random bytes hardly compress and the run of
    // a's does so very well, so both kinds of data pass through the compressor.
    std::vector<Listed> files = {
        fileFor(s, "assets/photo.bin", randomBytes(3 * 1024 * 1024 + 17, 1)),
        fileFor(s, "assets/text.txt", std::string(700 * 1024, 'a') + "end"),
        fileFor(s, "tiny", "t"),
        fileFor(s, "bin/tool", randomBytes(4096, 2), true),
        fileFor(s, "na\xc3\xafve/r\xc3\xa9sum\xc3\xa9.txt", randomBytes(1000, 6)),
        fileFor(s, std::string(120, 'l') + "/" + std::string(90, 'm'), randomBytes(513, 7)),
    };
    auto archive = packToFile(files);
    ASSERT_FALSE(archive.empty());
    for (const char* tool : {"/usr/bin/tar", "/usr/bin/bsdtar"}) {
        // A folder for each tool, out-tar and out-bsdtar, so that the second cannot pass on files
        // the first one left.
        auto out = s.root() / ("out-" + fs::path(tool).filename().string());
        fs::create_directory(out);
        auto r = runTool(s, tool, {"-xzf", archive.string(), "-C", out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& f : files)
            EXPECT_EQ(s.read(out / f.Rel), s.read(f.Abs)) << tool << " " << f.Rel;
        // Only the files: no folder entries were stored, so these were made by the tool.
        EXPECT_EQ(fs::status(out / "bin" / "tool").permissions() & fs::perms::owner_exec,
                  fs::perms::owner_exec);
    }
}

TEST_F(PackTest, OneGzipMemberWithoutNameOrTimeAndNoPaddingAfterTheEnd) {
    std::vector<Listed> files = {fileFor(s, "a.txt", "hello"), fileFor(s, "b", "")};
    auto a = packAndRead(listOf(s, files));
    ASSERT_TRUE(a) << a.error().text();
    std::string gz = a.bytes;
    // A gzip member has a header of 10 bytes and a trailer of 8, so anything shorter cannot be
    // one.
    ASSERT_GE(gz.size(), 18u);
    EXPECT_EQ(gz.substr(0, 10), std::string(reinterpret_cast<const char*>(kGzipHeader), 10));
    // The size reported for the archive must be the number of bytes that were read from it.
    EXPECT_EQ(*a.size, static_cast<std::int64_t>(gz.size()));

    std::size_t consumed = 0;
    std::string tar = gunzip(gz, &consumed);
    EXPECT_EQ(consumed, gz.size());  // nothing after the first member
    // Header and one data block for a.txt, a header for b, the two zero blocks, and no more.
    ASSERT_EQ(tar.size(), 512u + 512u + 512u + 1024u);
    // The s suffix keeps the NUL in the string, so this also checks that the name ends there.
    EXPECT_EQ(tar.substr(0, 6), "a.txt\0"s);
    EXPECT_EQ(tar.substr(512, 5), "hello");
    EXPECT_EQ(tar.substr(1024, 2), "b\0"s);
    EXPECT_EQ(tar.substr(1536), std::string(1024, '\0'));
    // The header fields: mode, owner, group, size, time, type, owner names.
    EXPECT_EQ(tar.substr(100, 7), "000644 ");
    EXPECT_EQ(tar.substr(108, 7), "000000 ");
    EXPECT_EQ(tar.substr(116, 7), "000000 ");
    // Numbers in a tar header are octal digits in text, here eleven of them for a size of 5.
    EXPECT_EQ(tar.substr(124, 11), "00000000005");
    EXPECT_EQ(tar.substr(136, 11), "00000000000");
    EXPECT_EQ(tar[156], '0');
    EXPECT_EQ(tar.substr(257, 6), "ustar\0"s);
    // The owner's and the group's name, two fields of 32 bytes, are left empty, so nothing about
    // the packing user gets in.
    EXPECT_EQ(tar.substr(265, 64), std::string(64, '\0'));

    s.write(s.root() / "x.gz", gz);
    auto gzip = runTool(s, "/usr/bin/gzip", {"-lN", (s.root() / "x.gz").string()});
    EXPECT_EQ(gzip.status, 0) << gzip.err;
    // -N shows the stored name where there is one; with none, the file's own name stays.
    auto rows = listing(gzip.out);
    ASSERT_EQ(rows.size(), 2u) << gzip.out;
    // 2560 is the unpacked size, three blocks of 512 and the closing 1024. The third column is the
    // ratio, which depends on the engine, so the row's own value stands in for it.
    EXPECT_EQ(rows[1], (std::vector<std::string>{std::to_string(gz.size()), "2560", rows[1][2],
                                                 (s.root() / "x").string()}));
}

TEST_F(PackTest, AShrunkFileFailsAndLeavesNothing) {
    std::vector<Listed> files = {fileFor(s, "first.txt", "ok"),
                                 fileFor(s, "data/big.bin", randomBytes(3000000, 3))};
    // Cut after it was listed: the entry promises 3000000 bytes, and reading comes to the end
    // after 1000.
    fs::resize_file(files[1].Abs, 1000);
    auto a = packAndRead(listOf(s, files));
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().text(), "data/big.bin: EOF (did it change while packing?)");
    EXPECT_TRUE(a.error().is(ErrorKind::EndOfFile));
    EXPECT_TRUE(entriesIn(s.tmp()).empty());
}

TEST_F(PackTest, AFailureInALargeEntryStopsAtOnce) {
    // Scanned at 64 GiB, 10 bytes now: the failure must not first fill the entry with zeros.
    Listed f = fileFor(s, "huge.img", "0123456789");
    // Just the listed size changes, to 68719476736 bytes; the file on disk keeps its 10.
    f.Size = std::int64_t(64) << 30;
    auto start = std::chrono::steady_clock::now();
    auto a = packAndRead(listOf(s, {f}));
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().text(), "huge.img: EOF (did it change while packing?)");
    // Writing out the missing 64 GiB as zeros would take far longer than this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(entriesIn(s.tmp()).empty());
}

TEST_F(PackTest, AGrownFileIsCutAtItsScannedSize) {
    std::vector<Listed> files = {fileFor(s, "log.txt", "12345"), fileFor(s, "after.txt", "after")};
    // The file grows from 5 bytes to 19 after it was listed. Copying more than 5 would push the
    // next header out of place, so after.txt is checked as well.
    s.write("log.txt", "1234567890 and more");
    auto archive = packToFile(files);
    ASSERT_FALSE(archive.empty());
    auto out = s.root() / "out";
    fs::create_directory(out);
    ASSERT_EQ(runTool(s, "/usr/bin/tar", {"-xzf", archive.string(), "-C", out.string()}).status, 0);
    EXPECT_EQ(s.read(out / "log.txt"), "12345");
    EXPECT_EQ(s.read(out / "after.txt"), "after");
}

TEST_F(PackTest, AFileGoneOrUnreadableSinceTheScanSaysSo) {
    const std::string odd = "notes\n\xe2\x80\xaetxt.exe";  // a line feed, a right-to-left override
    struct Case {
        std::string name;
        std::string rel;
        // Runs between listing and packing, on the second file, so that one file has already been
        // packed when the failure comes.
        std::function<void(const Listed&)> change;
        std::string error;  // with ABS for the file's full path
        ErrorKind kind;
        bool asRoot;  // root reads whatever the permissions say
    };
    const Case cases[] = {
        {"file removed", "gone.txt", [](const Listed& f) { fs::remove(f.Abs); },
         "gone.txt was removed or moved during the deploy: open ABS: no such file or directory",
         ErrorKind::Missing, true},
        {"its folder moved", "src/app.js",
         [&](const Listed&) { fs::rename(s.work() / "src", s.work() / "src.old"); },
         "src/app.js was removed or moved during the deploy: open ABS: no such file or directory",
         ErrorKind::Missing, true},
        {"odd name removed", odd, [](const Listed& f) { fs::remove(f.Abs); },
         R"("notes\n\u202etxt.exe" was removed or moved during the deploy: open ")" +
             (s.work() / "notes\\n\\u202etxt.exe").string() + R"(": no such file or directory)",
         ErrorKind::Missing, true},
        {"made unreadable", "secret.txt",
         [](const Listed& f) { fs::permissions(f.Abs, fs::perms::none); },
         "secret.txt cannot be read (make it readable, or leave it out in .gitignore): open ABS: "
         "permission denied",
         ErrorKind::Denied, false},
        {"its folder made unreadable", "locked/key.txt",
         [&](const Listed&) { fs::permissions(s.work() / "locked", fs::perms::none); },
         "locked/key.txt cannot be read (make it readable, or leave it out in .gitignore): open "
         "ABS: permission denied",
         ErrorKind::Denied, false},
    };
    for (const Case& c : cases) {
        // Permissions do not stop root, so the two cases that rely on them cannot fail as they
        // should there.
        if (!c.asRoot && geteuid() == 0) continue;
        SCOPED_TRACE(c.name);
        // Cases share one sandbox, and what an earlier one renamed or left behind must not be in
        // the way.
        fs::remove_all(s.work());
        std::vector<Listed> files = {fileFor(s, "a.txt", "a"), fileFor(s, c.rel, "content")};
        c.change(files[1]);
        auto a = packAndRead(listOf(s, files));
        // Put back before the checks, since an ASSERT leaves the test at once and the sandbox
        // could then not clear out a locked folder.
        fs::permissions(s.work(), fs::perms::owner_all);
        // The loop body runs before the iterator steps into a folder, so a locked one is opened up
        // just in time to be walked.
        for (const auto& e : fs::recursive_directory_iterator(s.work()))
            fs::permissions(e.path(), fs::perms::owner_all);
        ASSERT_FALSE(a);
        std::string want = c.error;
        // The case with the odd name contains no ABS: its path is shown quoted and escaped, so it
        // is written out in the table.
        if (auto at = want.find("ABS"); at != std::string::npos) want.replace(at, 3, files[1].Abs);
        EXPECT_EQ(a.error().text(), want);
        EXPECT_TRUE(a.error().is(c.kind));
        EXPECT_TRUE(entriesIn(s.tmp()).empty());
    }
}

TEST_F(PackTest, AFileWrittenToWhileItIsReadFailsAndLeavesNothing) {
    // Each change is made once the first MiB of the second file is in the archive, while the
    // rest is still to be read: the archive would hold a mix of its old and new bytes.
    const std::string fresh = randomBytes(4096, 11);
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        {"rewritten in place, its tail first",
         [&](const fs::path& p) {
             // Until the file's own times show it: where they are kept to the clock's tick, a
             // write in the tick of the open would leave no trace.
             auto before = fs::last_write_time(p);
             // Opened for reading and writing, because writing alone would empty the file first.
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             do {
                 // Overwrites the last 4096 bytes and then the first 4096, so the size stays the
                 // same.
                 f.seekp(-static_cast<std::streamoff>(fresh.size()), std::ios::end);
                 f.write(fresh.data(), static_cast<std::streamsize>(fresh.size()));
                 f.seekp(0);
                 f.write(fresh.data(), static_cast<std::streamsize>(fresh.size()));
                 // Without the flush the bytes could stay in the stream's buffer, and the file's
                 // time would not move.
                 f.flush();
             } while (fs::last_write_time(p) == before);
         }},
        {"appended to",
         [&](const fs::path& p) { std::ofstream(p, std::ios::app | std::ios::binary) << fresh; }},
        {"its time set back, same size",
         [](const fs::path& p) {
             // Neither size nor content changes, so the file's times are all that can give this
             // one away.
             fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Listed> files = {fileFor(s, "first.txt", "ok"),
                                     fileFor(s, "media/clip.bin", randomBytes(16 << 20, 12)),
                                     fileFor(s, "last.txt", "never reached")};
        // -1 means not changed yet. The callback runs again as packing goes on, and this keeps the
        // change to a single time.
        std::int64_t changedAt = -1;
        ArchiveFeed feed({GzipWriter::fastest(), 1}, 2);
        // Starts reading before there is an archive. It is joined after Pack has returned, when
        // the feed has either been finished or given up.
        FeedReader reader(feed);
        auto a = Pack(listOf(s, files), feed, {GzipWriter::fastest(), 2, 1, nullptr, {}},
                      [&](std::int64_t packed) {
                          // The 2 bytes of first.txt count too, so the change comes at 1048578
                          // packed bytes or soon after, with most of the 16 MiB clip still unread.
                          if (changedAt < 0 && packed >= 2 + (1 << 20)) {
                              changedAt = packed;
                              c.change(files[1].Abs);
                          }
                      });
        reader.join();
        ASSERT_FALSE(a);
        // Confirms that the change fell within the clip, which ends at 16777218 packed bytes.
        EXPECT_LT(changedAt, 2 + files[1].Size);
        const std::string want =
            "media/clip.bin changed while it was packed: run vesk deploy again once nothing "
            "writes to it";
        EXPECT_EQ(a.error().text(), want);
        EXPECT_TRUE(a.error().is(ErrorKind::Changed));
        // The upload reading the archive as it grows never comes to its end.
        ASSERT_TRUE(reader.error);
        EXPECT_EQ(reader.error->text(), want);
        EXPECT_TRUE(entriesIn(s.tmp()).empty());
    }
}

TEST_F(PackTest, FilesDeeperThanTheLongestPathArePacked) {
    // Some 5 KiB of folders, and files on the way down and beside the deepest one.
    const std::string name(200, 'd');
    // 25 folder names of 200 bytes, each with its slash, make 5025 bytes before the file name,
    // beyond the 4096 that Linux accepts for one path.
    const std::string deep = testing::makeDeepFolders(s.work(), 25, name, "deep.txt", "deep\n");
    testing::DeepTree tree(s.work() / name);
    // The path without its last part, which is the deepest folder.
    const std::string above = deep.substr(0, deep.rfind('/'));
    // Twelve names of 201 bytes with their slashes, less the last slash: the first 2411 bytes, a
    // folder about halfway down.
    const std::string middle = deep.substr(0, 12 * (name.size() + 1) - 1);
    testing::writeDeep(s.work(), above + "/side", "beside.txt", "beside\n");
    testing::writeDeep(s.work(), middle, "middle.txt", "middle\n");
    // The deep files are listed by hand with an empty Abs, as listOf does not use it. The sizes
    // are the lengths of the texts written above.
    std::vector<Listed> files = {
        {deep, "", 5, false},
        {above + "/side/beside.txt", "", 7, false},
        {middle + "/middle.txt", "", 7, true},
        fileFor(s, "top.txt", "top\n"),
    };
    auto archive = packToFile(files);
    ASSERT_FALSE(archive.empty());
    auto listed = runTool(s, "/usr/bin/tar", {"-tvzf", archive.string()});
    ASSERT_EQ(listed.status, 0) << listed.err;
    auto rows = listing(listed.out);
    ASSERT_EQ(rows.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // With GNU tar the name is the last word of a row and the size the third.
        EXPECT_EQ(rows[i].back(), files[i].Rel) << i;
        EXPECT_EQ(rows[i][2], std::to_string(files[i].Size)) << i;
    }
    // With -O the content goes to standard output, so the tool need not create the deep folders
    // again.
    auto extracted = runTool(s, "/usr/bin/tar", {"-xOzf", archive.string(), deep});
    EXPECT_EQ(extracted.out, "deep\n");
}

TEST_F(PackTest, AFolderSwappedForALinkSinceTheScanIsRefused) {
    std::vector<Listed> files = {fileFor(s, "a.txt", "a"), fileFor(s, "src/app.js", "app")};
    s.write(s.root() / "outside" / "app.js", "not for upload");
    fs::remove_all(s.work() / "src");
    // The linked folder holds an app.js as well. If the link were followed, packing would succeed
    // and take in a file from outside the project.
    fs::create_directory_symlink(s.root() / "outside", s.work() / "src");
    auto a = packAndRead(listOf(s, files));
    ASSERT_FALSE(a);
    // Opened with O_NOFOLLOW and O_DIRECTORY, the link is "not a directory".
    EXPECT_EQ(a.error().text(), "src/app.js: open " + files[1].Abs +
                                    ": not a directory (did it change while packing?)");
    EXPECT_TRUE(entriesIn(s.tmp()).empty());
}

// Sees the archive as Pack hands it over, and what the temporary folder holds meanwhile.
class NameWatcher final : public ArchiveWatcher {
  public:
    explicit NameWatcher(fs::path tmp) : tmp_(std::move(tmp)) {}
    void opened(int fd, const std::string& path) override {
        path_ = path;
        closeOnExec_ = (fcntl(fd, F_GETFD) & FD_CLOEXEC) == FD_CLOEXEC;
        // Read at the moment the archive is opened, when a file with a name would show up in the
        // folder.
        inFolder_ = entriesIn(tmp_);
        feed_.opened(fd, path);
    }
    // This and the calls below are passed on to a real feed, so packing runs as usual and the test
    // can read the archive back through it.
    Status grew(std::int64_t written) override { return feed_.grew(written); }
    Status wanted() const override { return feed_.wanted(); }
    void finished() override { feed_.finished(); }
    void abandon(const Error& why) override { feed_.abandon(why); }

    fs::path tmp_;
    std::string path_;
    bool closeOnExec_ = false;
    std::vector<std::string> inFolder_;
    ArchiveFeed feed_{{GzipWriter::fastest(), 1}, 1};
};

TEST_F(PackTest, TheArchiveHasNoNameOnDiskWhileItIsOpen) {
    std::vector<Listed> files = {fileFor(s, "a.txt", "hello")};
    NameWatcher watcher(s.tmp());
    // Uses Pack's own default options, unlike the tests that choose engine and threads.
    auto a = Pack(listOf(s, files), watcher);
    ASSERT_TRUE(a) << a.error().text();
    // Nothing to leave behind if the process were killed while it is written, or now.
    EXPECT_TRUE(watcher.inFolder_.empty());
    EXPECT_TRUE(entriesIn(s.tmp()).empty());
    // The path is still reported, for use in messages, although no file of that name is in the
    // folder.
    EXPECT_TRUE(fs::path(watcher.path_).filename().string().starts_with("vesk-upload-"));
    EXPECT_TRUE(watcher.path_.ends_with(".tar.gz"));
    EXPECT_EQ(fs::path(watcher.path_).parent_path(), s.tmp());
    // Its descriptor is not handed to child processes.
    EXPECT_TRUE(watcher.closeOnExec_);

    // The file can be read again from its start, as an upload that is sent twice needs.
    auto readFrom0 = [&] {
        // One byte more than the archive should hold, so a file longer than the size Pack returned
        // would be noticed.
        std::string out(static_cast<std::size_t>(*a) + 1, '\0');
        auto n = watcher.feed_.readAt(0, out.data(), out.size());
        EXPECT_TRUE(n);
        out.resize(n ? *n : 0);
        return out;
    };
    std::string first = readFrom0();
    EXPECT_EQ(first.size(), static_cast<std::size_t>(*a));
    // Reading from offset 0 a second time must give the same bytes, whatever was read before.
    EXPECT_EQ(readFrom0(), first);
    // The first 512 bytes are the header of a.txt; its content follows.
    EXPECT_EQ(gunzip(first).substr(512, 5), "hello");
}

TEST_F(PackTest, NoFilesGivesAnEmptyArchive) {
    auto a = packAndRead(scan::FileList(s.work().string()));
    ASSERT_TRUE(a) << a.error().text();
    // An archive without entries is just the two zero blocks that end a tar.
    EXPECT_EQ(gunzip(a.bytes), std::string(1024, '\0'));
}

TEST_F(PackTest, AnUnusableTemporaryFolderIsAnError) {
    // Replaces the fixture's temporary folder. Objects like this one are destroyed in reverse
    // order, so each puts back the value it found.
    TempDir missing(s.root() / "missing");
    auto a = packAndRead(listOf(s, {fileFor(s, "a.txt", "a")}));
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().text(), "no usable temporary folder: no such file or directory");

    fs::create_directory(s.root() / "readonly");
    TempDir readonly(s.root() / "readonly");
    // Without the write permission the folder can be entered and listed, but no file can be made
    // in it.
    fs::permissions(s.root() / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
    if (geteuid() != 0) {  // root writes anywhere
        a = packAndRead(listOf(s, {fileFor(s, "a.txt", "a")}));
        ASSERT_FALSE(a);
        // The random part of the name is shown as a star, which gives the message a fixed text.
        EXPECT_EQ(a.error().text(), "open " +
                                        (s.root() / "readonly" / "vesk-upload-*.tar.gz").string() +
                                        ": permission denied");
    }
}

TEST(GzipWriter, BothEnginesWriteTheSameHeaderAndAValidStream) {
    Sandbox s;
    // 307200 random bytes that do not compress, then 2 MiB of one letter that do. The limit of
    // 327680 bytes at the end leaves some 20 KiB for the letters and the framing.
    std::string input = randomBytes(300 * 1024, 4) + std::string(2 * 1024 * 1024, 'z') + "tail";
    std::vector<GzipWriter::Engine> engines = {GzipWriter::Engine::Zlib};
#if defined(VESK_HAVE_ISAL)
    engines.push_back(GzipWriter::Engine::Isal);
    // Where this engine is built in, it must also be the one picked by default.
    EXPECT_EQ(GzipWriter::fastest(), GzipWriter::Engine::Isal);
#endif
    for (auto engine : engines) {
        auto path = s.root() / "out.gz";
        // The test opens the descriptor and closes it itself, after finish has written what was
        // left.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        auto w = GzipWriter::open(fd, path.string(), engine);
        ASSERT_TRUE(w);
        // Small pieces, then large ones, as the tar writer hands them over.
        std::size_t at = 0;
        // The pieces add up to 1149600 bytes of the input's 2404356; the write after the loop
        // hands over the rest in one go.
        for (std::size_t piece : {1u, 511u, 512u, 100000u, 1u << 20}) {
            ASSERT_TRUE((*w)->write(input.data() + at, piece));
            at += piece;
        }
        ASSERT_TRUE((*w)->write(input.data() + at, input.size() - at));
        ASSERT_TRUE((*w)->finish());
        ::close(fd);
        std::string gz = s.read(path);
        EXPECT_EQ((*w)->written(), static_cast<std::int64_t>(gz.size()));
        EXPECT_EQ(gz.substr(0, 10), std::string(reinterpret_cast<const char*>(kGzipHeader), 10));
        std::size_t consumed = 0;
        // Both engines are held to the same unpacked bytes, not to the same compressed ones.
        EXPECT_EQ(gunzip(gz, &consumed), input);
        EXPECT_EQ(consumed, gz.size());
        // Level 1 still compresses: the run of z's shrinks to almost nothing.
        EXPECT_LT(gz.size(), 320u * 1024);
    }
}

TEST(GzipWriter, AWriteErrorIsKeptAndReported) {
    Sandbox s;
    // Opened for reading only, so the system refuses any write to it with "bad file descriptor".
    int fd = ::open((s.root() / "ro").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    auto w = GzipWriter::open(fd, "the-archive");
    ASSERT_TRUE(w);
    std::string data = randomBytes(2 * 1024 * 1024, 5);
    // The writer may hold data back, so the error can come from write or not until finish; the
    // test accepts either.
    auto st = (*w)->write(data.data(), data.size());
    if (st) st = (*w)->finish();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), "write the-archive: bad file descriptor");
    ASSERT_TRUE((*w)->failure());
    // Once it has failed the writer refuses even a single byte, which could otherwise have waited
    // in a buffer.
    EXPECT_FALSE((*w)->write("x", 1));
    ::close(fd);
}

TEST(GzipWriter, AFullDiskIsToldFromOtherWriteErrors) {
    // /dev/full takes no byte: every write fails as on a disk with no room left.
    for (unsigned threads : {1u, 2u}) {
        int fd = ::open("/dev/full", O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        auto w =
            GzipWriter::open(fd, "the-archive", {GzipWriter::fastest(), threads, 1, nullptr, {}});
        // open, write and finish are chained so that the first error is kept, at whichever step
        // and with however many threads it appears.
        Status st = w ? Status{} : fail(w.error());
        std::string data = randomBytes(4 * 1024 * 1024, 6);
        if (st) st = (*w)->write(data.data(), data.size());
        if (st) st = (*w)->finish();
        ::close(fd);
        ASSERT_FALSE(st) << threads;
        EXPECT_EQ(st.error().text(), "write the-archive: no space left on device") << threads;
        // The kind lets a caller recognise a full disk without comparing texts.
        EXPECT_TRUE(st.error().is(ErrorKind::NoSpace)) << threads;
    }
}

TEST_F(PackTest, AReaderStartedBeforeThePackGetsTheWholeArchiveAsItIsWritten) {
    std::vector<Listed> files;
    for (int i = 0; i < 40; ++i) {
        std::string text;
        for (int line = 0; line < 2000; ++line) text += "line " + std::to_string(line * i) + "\n";
        files.push_back(fileFor(s, "src/f" + std::to_string(i) + ".txt", text));
    }
    files.push_back(fileFor(s, "media/noise.bin", randomBytes(3 << 20, 9)));
    struct Case {
        const char* name;
        GzipWriter::Options how;
    };
    // The second value is the number of threads and the third the compression level. The last row
    // names zlib, so that it is tested with several threads even where another engine is the
    // default.
    const Case cases[] = {
        {"one thread", {GzipWriter::fastest(), 1, 1, nullptr, {}}},
        {"two threads", {GzipWriter::fastest(), 2, 1, nullptr, {}}},
        {"zlib on four", {GzipWriter::Engine::Zlib, 4, 1, nullptr, {}}},
    };
    for (const Case& c : cases) {
        // The feed gets the same engine, level and thread count as the Pack that fills it.
        ArchiveFeed feed({c.how.engine, c.how.level}, c.how.threads);
        FeedReader reader(feed);
        auto a = Pack(listOf(s, files), feed, c.how);
        reader.join();
        ASSERT_TRUE(a) << c.name << ": " << a.error().text();
        // The text after << is evaluated only if the check fails, so the error is not dereferenced
        // when there is none.
        EXPECT_FALSE(reader.error) << c.name << ": " << reader.error->text();
        EXPECT_FALSE(feed.failed()) << c.name;
        // Byte for byte what the finished archive holds when it is read again from its first
        // byte (as an upload sent a second time reads it), which reads back as the files.
        std::string whole;
        char buf[65536];
        for (;;) {
            // Reads on from what has been collected so far; a read of 0 bytes marks the end of the
            // archive.
            auto n = feed.readAt(static_cast<std::int64_t>(whole.size()), buf, sizeof buf);
            ASSERT_TRUE(n) << c.name;
            if (*n == 0) break;
            whole.append(buf, *n);
        }
        EXPECT_EQ(*a, static_cast<std::int64_t>(whole.size())) << c.name;
        EXPECT_EQ(reader.bytes.size(), whole.size()) << c.name;
        // Compared inside EXPECT_TRUE, so that a difference does not print megabytes of binary
        // data.
        EXPECT_TRUE(reader.bytes == whole) << c.name;
        // A tar consists of whole blocks of 512 bytes, so a remainder would mean a piece was lost
        // or added.
        EXPECT_EQ(gunzip(reader.bytes).size() % 512, 0u) << c.name;
    }
}

TEST_F(PackTest, AFailedPackLetsAWaitingReaderGoWithItsError) {
    {
        std::vector<Listed> files = {fileFor(s, "first.txt", "ok"),
                                     fileFor(s, "data/big.bin", randomBytes(3000000, 3))};
        // As in the test of the shrunk file, packing fails partway, but here a reader is already
        // taking in the archive.
        fs::resize_file(files[1].Abs, 1000);
        ArchiveFeed feed({GzipWriter::fastest(), 1}, 2);
        FeedReader reader(feed);
        auto a = Pack(listOf(s, files), feed, {GzipWriter::fastest(), 2, 1, nullptr, {}});
        // Would not return if the reader were left waiting for bytes that no longer come.
        reader.join();
        ASSERT_FALSE(a);
        ASSERT_TRUE(reader.error);
        EXPECT_EQ(reader.error->text(), "data/big.bin: EOF (did it change while packing?)");
        EXPECT_TRUE(feed.failed());
        EXPECT_TRUE(entriesIn(s.tmp()).empty());
    }
    {
        // No archive is ever made: the reader waiting for its first byte is let go as well.
        TempDir missing(s.root() / "missing");
        // Set up before Pack finds that it cannot make an archive, so the reader has nothing to
        // read at any time and must still receive the reason.
        ArchiveFeed feed({GzipWriter::fastest(), 1}, 1);
        FeedReader reader(feed);
        auto a = Pack(listOf(s, {fileFor(s, "a.txt", "a")}), feed);
        reader.join();
        ASSERT_FALSE(a);
        ASSERT_TRUE(reader.error);
        EXPECT_EQ(reader.error->text(), "no usable temporary folder: no such file or directory");
    }
}

}  // namespace
}  // namespace vesk::archive

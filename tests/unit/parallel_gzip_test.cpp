/*
 * Checks that gzip data deflated in blocks on several threads comes out as one ordinary gzip
 * member holding the exact input. The first suite drives the writer directly for a set of engines,
 * thread counts and levels; the next packs real files into a tar.gz and has outside tools list and
 * unpack it. Output is judged by the zlib-based reader, and in several tests also by the gzip
 * program and Python's zlib, so a mistake shared with our own code would still show. The remaining
 * tests change engine and level from block to block, and compare the options picked for one usable
 * core with those for the whole machine. A writer has to be finished before its file is read back.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.hpp"
#include "archive/gzip_writer.hpp"
#include "archive/parallel_deflate.hpp"
#include "archive_reader.hpp"
#include "pace/pace_rule.hpp"
#include "process.hpp"
#include "sandbox.hpp"
#include "temp_dir.hpp"

namespace vesk::archive {
namespace {

using scan::FileList;

namespace fs = std::filesystem;
using testing::gunzip;
using testing::packAndRead;
using testing::randomBytes;
using testing::Sandbox;
using testing::TempDir;

// Input sizes below are multiples of the writer's own block size, so the boundary cases stay on
// the boundaries if that size changes.
constexpr std::size_t kBlock = ParallelDeflate::kBlock;
// The first ten bytes expected of an output, the same for each engine, level and thread count
// tried.
constexpr unsigned char kGzipHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 4, 0xff};

// Text that repeats at a distance of a few KiB, so matches cross every block boundary.
std::string sourceLike(std::size_t n, unsigned seed) {
    // The standard fixes the sequence mt19937 yields for a seed, so a failing input can be made
    // again from its seed.
    std::mt19937 gen(seed);
    // Sixteen words, matching the modulus in the loop below; change both together.
    const char* words[] = {"const ", "return ", "items",  ".map(", "=> ", "user",
                           "{\n  ",  "}\n",     "fetch(", "json",  "; ",  "await ",
                           "if (",   "error",   "id",     "name"};
    std::string s;
    while (s.size() < n) s += words[gen() % 16];
    // The last word usually overshoots, so the text is cut to exactly n bytes, which the boundary
    // cases depend on.
    s.resize(n);
    return s;
}

// Decompresses one gzip member with zlib; `consumed` tells where it ended.

testing::Outcome runTool(const Sandbox& s, const std::string& program,
                         std::vector<std::string> args) {
    // The launch is prepared by the sandbox, then its program is replaced by the tool's absolute
    // path, so PATH has no say in which one runs.
    testing::Launch l = s.launch(std::move(args));
    l.program = program;
    return testing::runPiped(l);
}

// What two readers other than our own zlib call say of the file: GNU gzip's test, and Python's
// zlib reading exactly one member (checking its CRC-32 and length) with nothing after it.
void expectOneSoundMember(const Sandbox& s, const fs::path& gz, const std::string& what) {
    auto gzip = runTool(s, "/usr/bin/gzip", {"-t", gz.string()});
    EXPECT_EQ(gzip.status, 0) << what << ": " << gzip.err;
    // 31 is 16 + 15: zlib expects a gzip wrapper and allows the full 32 KiB window. The object
    // stops at the end of the first member, so a second member or stray bytes would land in
    // unused_data and fail the assert. The last eight bytes are the CRC-32 and the length modulo
    // 2^32, both little-endian.
    const char* check =
        "import sys, zlib\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "d = zlib.decompressobj(31)\n"
        "out = d.decompress(data) + d.flush()\n"
        "assert d.eof and d.unused_data == b'' and d.unconsumed_tail == b''\n"
        "crc, size = int.from_bytes(data[-8:-4], 'little'), int.from_bytes(data[-4:], 'little')\n"
        "assert crc == zlib.crc32(out) and size == len(out) % 2**32\n"
        "print(len(out))\n";
    auto py = runTool(s, "/usr/bin/python3", {"-c", check, gz.string()});
    EXPECT_EQ(py.status, 0) << what << ": " << py.err;
}

struct Deflation {
    GzipWriter::Engine engine;
    unsigned threads;
    int level;
};

// Test names may hold only letters, digits and underscores and must differ within the suite, so
// all three fields are spelled in, as in "IsalThreads2Level3".
std::string nameOf(const ::testing::TestParamInfo<Deflation>& info) {
    return std::string(info.param.engine == GzipWriter::Engine::Zlib ? "Zlib" : "Isal") +
           "Threads" + std::to_string(info.param.threads) + "Level" +
           std::to_string(info.param.level);
}

std::vector<Deflation> setups() {
    std::vector<Deflation> out = {{GzipWriter::Engine::Zlib, 1, 1},
                                  {GzipWriter::Engine::Zlib, 2, 1}};
#if defined(VESK_HAVE_ISAL)
    // Three thread counts by three levels add nine setups to the two for zlib, eleven in all.
    for (unsigned threads : {1u, 2u, 3u})
        for (int level : {1, 2, 3}) out.push_back({GzipWriter::Engine::Isal, threads, level});
#endif
    return out;
}

class GzipWriterThreads : public ::testing::TestWithParam<Deflation> {
  protected:
    Sandbox s;

    // Compresses `input` handed over in pieces of the given sizes (cycled), half of them
    // written and half put straight into the writer's room, and returns the file's bytes.
    std::string compress(const std::string& input, const std::vector<std::size_t>& pieces,
                         const fs::path& path, unsigned threads = 0) {
        // O_TRUNC lets a test compress to the same path repeatedly without a longer earlier output
        // leaving its tail behind.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        const Deflation& p = GetParam();
        // A thread count of 0 means the parameter's own; a test passes another to compare against,
        // such as 1 for a continuous stream.
        auto w =
            GzipWriter::open(fd, path.string(),
                             {p.engine, threads == 0 ? p.threads : threads, p.level, nullptr, {}});
        EXPECT_TRUE(w);
        std::size_t at = 0;
        for (std::size_t i = 0; at < input.size(); ++i) {
            // Even turns call write, odd turns fill the room. With pieces {512, 100000, 1} the
            // turns are write 512, room 100000, write 1, room 512, so an odd number of sizes sends
            // each size both ways, while {5, 7} always writes the 5 and puts the 7 in the room.
            std::size_t n = std::min(pieces[i % pieces.size()], input.size() - at);
            if (i % 2 == 0) {
                EXPECT_TRUE((*w)->write(input.data() + at, n));
            } else {
                // The room can be smaller than the piece, so the piece goes in over several
                // commits. n - left is what has already been copied, and the room is asked for
                // again after each commit.
                for (std::size_t left = n; left > 0;) {
                    auto room = (*w)->room();
                    EXPECT_FALSE(room.empty());
                    std::size_t take = std::min(left, room.size());
                    std::memcpy(room.data(), input.data() + at + (n - left), take);
                    EXPECT_TRUE((*w)->commit(take));
                    left -= take;
                }
            }
            at += n;
        }
        // The trailer depends on the whole input, so the file is complete only after finish, and
        // is read back after that.
        EXPECT_TRUE((*w)->finish());
        ::close(fd);
        std::string gz = s.read(path);
        // The writer's count covers the whole file, header and trailer included, not just the
        // deflated data.
        EXPECT_EQ((*w)->written(), static_cast<std::int64_t>(gz.size()));
        return gz;
    }
};

TEST_P(GzipWriterThreads, OneOrdinaryMemberAcrossBlockBoundaries) {
    // A 64 KiB period is twice the 32 KiB deflate can reach back, so a match one period earlier
    // would be an invalid distance even though the bytes agree.
    const std::string repeated = randomBytes(64 * 1024, 9);
    std::string periodic;
    while (periodic.size() < 10 * kBlock) periodic += repeated;
    struct Case {
        std::string name;
        std::string input;
        std::vector<std::size_t> pieces;
    };
    const std::vector<Case> cases = {
        {"empty", "", {1}},
        {"smaller than a block", "hello, world\n", {5, 7}},
        {"exactly one block", sourceLike(kBlock, 1), {kBlock}},
        {"one block and a byte", sourceLike(kBlock + 1, 2), {512, 100000, 1}},
        {"two blocks cut in odd places", sourceLike(2 * kBlock, 3), {kBlock - 1, 2, 777}},
        {"many blocks, mixed",
         randomBytes(700 * 1024, 4) + sourceLike(3 << 20, 5) + "tail",
         {1, 511, 512, 100000, 1 << 20}},
        {"a period longer than the history, shorter than a block", periodic, {4096, kBlock}},
    };
    for (const Case& c : cases) {
        auto path = s.root() / "out.gz";
        std::string gz = compress(c.input, c.pieces, path);
        // An empty member still needs its 10-byte header and 8-byte trailer, hence 18.
        ASSERT_GE(gz.size(), 18u) << c.name;
        EXPECT_EQ(gz.substr(0, 10), std::string(reinterpret_cast<const char*>(kGzipHeader), 10))
            << c.name;
        std::size_t consumed = 0;
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data. A
        // member ending before the file does would show up in consumed.
        EXPECT_TRUE(gunzip(gz, &consumed) == c.input) << c.name;
        EXPECT_EQ(consumed, gz.size()) << c.name;
        expectOneSoundMember(s, path, c.name);
    }
}

TEST_P(GzipWriterThreads, EachBlockReachesBackIntoTheOneBefore) {
    // 8 KiB of random bytes, repeated: where the engine finds the repeats, a block that did not
    // see the one before would spell its first 8 KiB out again, and cost that much more than
    // the one continuous stream of a single thread.
    const std::string unit = randomBytes(8 * 1024 - 100, 11);
    std::string input;
    while (input.size() < 12 * kBlock) input += unit;
    std::string gz = compress(input, {kBlock}, s.root() / "periodic.gz");
    // One thread gives the size to measure against; for the single-thread setups both outputs come
    // from the same settings.
    std::string continuous = compress(input, {kBlock}, s.root() / "continuous.gz", 1);
    // ISA-L's fastest levels do not look for these repeats at all.
    if (continuous.size() < input.size() / 4) {
        // The allowance is 12 * 2048 = 24576 bytes. Eleven later blocks that each spelled out the
        // 8092-byte unit again would cost about 89000, well beyond it, while the ordinary overhead
        // of ending blocks fits.
        EXPECT_LT(gz.size(), continuous.size() + 12 * 2048)
            << "blocks were not primed with what came before";
    }
    std::size_t consumed = 0;
    EXPECT_TRUE(gunzip(gz, &consumed) == input);
}

TEST_P(GzipWriterThreads, TheSameInputGivesTheSameBytesHoweverTheThreadsRun) {
    // Blocks that compress in no time come back to the free list at once, so the next block
    // taken is often the one just handed over: its history must still be carried forward.
    const std::string input = std::string(24 * kBlock, '\0') + sourceLike(4 * kBlock, 12);
    const std::string first = compress(input, {kBlock}, s.root() / "first.gz");
    // Thread timing differs between runs, so one matching pair would prove little; each of eight
    // more runs must equal the first.
    for (int run = 0; run < 8; ++run) {
        EXPECT_TRUE(compress(input, {kBlock}, s.root() / "again.gz") == first) << "run " << run;
    }
}

TEST_P(GzipWriterThreads, AFailingFileEndsEveryCallWithItsErrorAndStopsTheThreads) {
    struct Case {
        std::string name;
        fs::path file;
        int flags;
        std::string error;
    };
    // A descriptor opened for reading refuses writes with EBADF, and /dev/full answers each write
    // with ENOSPC, so neither case needs a disk that is really full. The name in the message is
    // the one given to open, not the file's path.
    const std::vector<Case> cases = {
        {"read-only", s.root() / "ro", O_RDONLY | O_CREAT,
         "write the-archive: bad file descriptor"},
        {"full disk", "/dev/full", O_WRONLY, "write the-archive: no space left on device"},
    };
    const Deflation& p = GetParam();
    for (const Case& c : cases) {
        int fd = ::open(c.file.c_str(), c.flags | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << c.name;
        auto w = GzipWriter::open(fd, "the-archive", {p.engine, p.threads, p.level, nullptr, {}});
        // Opening may already meet the error, so its result and that of the later calls end up in
        // one status and face the same check.
        Status st = w ? Status{} : fail(w.error());
        // Well past what the blocks in flight hold, so the writer must have met the error.
        std::string data = randomBytes(24 * kBlock, 5);
        // Stops at the first failed write, keeping that error for the comparison below.
        for (std::size_t at = 0; st && at < data.size(); at += 100000)
            st = (*w)->write(data.data() + at, std::min<std::size_t>(100000, data.size() - at));
        if (st) st = (*w)->finish();
        ASSERT_FALSE(st) << c.name;
        EXPECT_EQ(st.error().text(), c.error) << c.name;
        if (w) {
            ASSERT_TRUE((*w)->failure()) << c.name;
            // The failure must stick: after the first error, further calls have to fail as well
            // rather than carry on with a damaged file.
            EXPECT_FALSE((*w)->write("x", 1)) << c.name;
            EXPECT_FALSE((*w)->finish()) << c.name;
        }
        w = fail("done");  // the writer and its threads go here, and must not wait forever
        ::close(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, GzipWriterThreads, ::testing::ValuesIn(setups()), nameOf);

// A default-constructed directory_iterator is the end iterator, so equality means there is no
// entry at all, hidden ones included.
bool tmpIsEmpty(const fs::path& dir) {
    return fs::directory_iterator(dir) == fs::directory_iterator();
}

class PackThreads : public ::testing::TestWithParam<unsigned> {
  protected:
    Sandbox s;
    // Declared after s because it is built from s.tmp(); members are constructed in this order and
    // destroyed in reverse.
    TempDir tmp{s.tmp()};

    // Engine and level stay as picked for this machine; only the thread count comes from the
    // parameter.
    GzipWriter::Options how() const {
        GzipWriter::Options o = GzipWriter::forThisMachine();
        o.threads = GetParam();
        return o;
    }
};

TEST_P(PackThreads, GnuTarAndBsdtarExtractEveryFileAcrossBlocks) {
    FileList list(s.work().string());
    struct Made {
        std::string rel;
        std::string content;
    };
    std::vector<Made> made;
    // Keeps the file on disk, its list entry and the expected content in step. The size is taken
    // before the content is moved away.
    auto add = [&](const std::string& rel, std::string content, bool exec = false) {
        s.write(rel, content);
        list.add(rel, static_cast<std::int64_t>(content.size()), exec);
        made.push_back({rel, std::move(content)});
    };
    // Empty files stand first, in the middle and last, where an entry without a body puts two
    // headers next to each other or a header next to the archive's end.
    add("empty-first", "");
    add("big/larger-than-a-block.bin", randomBytes(3 * kBlock + 123, 21));
    add("big/exactly-a-block.txt", sourceLike(kBlock, 22));
    add("empty-between", "");
    for (int i = 0; i < 1500; ++i) {
        // Sizes run from 50 to 2049 bytes: i = 100 gives 50 + 3700 % 2000 = 1750. Many small
        // entries make headers and padding fall at varied places in the blocks.
        add("src/many/file" + std::to_string(i) + ".js", sourceLike(50 + (i * 37) % 2000, 100 + i),
            i % 7 == 0);
        if (i % 300 == 0) add("src/many/empty" + std::to_string(i), "");
    }
    add("big/source.js", sourceLike(2 * kBlock + 5, 23));
    add("empty-last", "");

    auto a = packAndRead(list, how());
    ASSERT_TRUE(a) << a.error().text();
    auto path = s.root() / "upload.tar.gz";
    s.write(path, a.bytes);
    EXPECT_TRUE(tmpIsEmpty(s.tmp()));
    expectOneSoundMember(s, path, "archive");

    for (const char* tool : {"/usr/bin/tar", "/usr/bin/bsdtar"}) {
        auto out = s.root() / ("out-" + fs::path(tool).filename().string());
        fs::create_directory(out);
        auto r = runTool(s, tool, {"-xzf", path.string(), "-C", out.string()});
        ASSERT_EQ(r.status, 0) << tool << ": " << r.err;
        // Even a warning fails the test, since tar can complain and still exit with 0.
        EXPECT_EQ(r.err, "") << tool;
        std::size_t seen = 0;
        for (const auto& e : fs::recursive_directory_iterator(out)) seen += e.is_regular_file();
        // The count catches entries that should not be there; the loop after it catches missing or
        // altered ones. Directories add nothing to it.
        EXPECT_EQ(seen, made.size()) << tool;
        for (const Made& m : made)
            EXPECT_TRUE(s.read(out / m.rel) == m.content) << tool << " " << m.rel;
        auto listed = runTool(s, tool, {"-tzf", path.string()});
        std::string names;
        for (const Made& m : made) names += m.rel + "\n";
        // Names must come in the order they were added, and with no entries for directories.
        EXPECT_EQ(listed.out, names) << tool;
    }
}

TEST_P(PackThreads, AFileThatFailsMidwayLeavesNoArchiveAndTodaysError) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> change;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"shrunk", [](const fs::path& p) { fs::resize_file(p, kBlock + 10); },
         "data/big.bin: EOF (did it change while packing?)"},
        {"gone", [](const fs::path& p) { fs::remove(p); },
         "data/big.bin was removed or moved during the deploy: open " +
             (s.work() / "data/big.bin").string() + ": no such file or directory"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new list and writes its files again, since the case before has
        // shrunk or removed big.bin.
        scan::FileList list(s.work().string());
        // Enough before it that the workers are busy when the file fails.
        std::string first = sourceLike(6 * kBlock, 31);
        s.write("first.js", first);
        list.add("first.js", static_cast<std::int64_t>(first.size()), false);
        s.write("data/big.bin", randomBytes(5 * kBlock, 32));
        list.add("data/big.bin", 5 * kBlock, false);
        // Changed after it was listed, so the list still promises five blocks: the shrunk file
        // ends ten bytes into its second block.
        c.change(s.work() / "data/big.bin");
        auto a = packAndRead(list, how());
        ASSERT_FALSE(a) << c.name;
        EXPECT_EQ(a.error().text(), c.error) << c.name;
        EXPECT_TRUE(tmpIsEmpty(s.tmp())) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, PackThreads, ::testing::Values(1u, 2u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return "Threads" + std::to_string(info.param);
                         });

// Deflates each block in turn as the list says, as a pace following a changing link would.
class TakingTurns final : public LevelChoice {
  public:
    explicit TakingTurns(std::vector<DeflateChoice> turns) : turns_(std::move(turns)) {}
    // Goes round the list: with five turns, the sixth call gives the first one again.
    DeflateChoice next() override { return turns_[at_++ % turns_.size()]; }

  private:
    std::vector<DeflateChoice> turns_;
    std::size_t at_ = 0;
};

TEST(GzipWriterPace, BlocksDeflatedByDifferentEnginesAndLevelsMakeOneSoundMember) {
    Sandbox s;
    std::vector<DeflateChoice> turns = {
        {DeflateEngine::Zlib, 9}, {DeflateEngine::Zlib, 1}, {DeflateEngine::Zlib, 6}};
#if defined(VESK_HAVE_ISAL)
    // Placed second, so that with ISA-L the order is zlib 9, ISA-L 2, zlib 1, zlib 6, ISA-L 1, and
    // the engine changes both ways between neighbouring blocks.
    turns.insert(turns.begin() + 1, {DeflateEngine::Isal, 2});
    turns.push_back({DeflateEngine::Isal, 1});
#endif
    // Nine blocks and 106 bytes in all, which makes ten blocks, the last a very short one. The
    // list of turns therefore comes round at least twice.
    const std::string input =
        sourceLike(5 * kBlock + 99, 31) + randomBytes(kBlock + 7, 32) + sourceLike(3 * kBlock, 33);
    for (unsigned threads : {2u, 3u}) {
        // Made anew for each thread count so the turns start from the first, and declared before
        // the writer, which holds a pointer to it and so must be destroyed earlier.
        TakingTurns pace(turns);
        auto path = s.root() / "mixed.gz";
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        std::int64_t heard = 0;
        auto w =
            GzipWriter::open(fd, path.string(),
                             {GzipWriter::fastest(), threads, 1, &pace, [&](std::int64_t written) {
                                  heard = written;
                                  return Status{};
                              }});
        ASSERT_TRUE(w);
        for (std::size_t at = 0; at < input.size(); at += 300000)
            ASSERT_TRUE(
                (*w)->write(input.data() + at, std::min<std::size_t>(300000, input.size() - at)));
        ASSERT_TRUE((*w)->finish());
        ::close(fd);
        std::string gz = s.read(path);
        // The callback keeps the last total it was told, so this holds only if the end of the
        // file, trailer included, was reported too.
        EXPECT_EQ(heard, static_cast<std::int64_t>(gz.size()));
        std::size_t consumed = 0;
        EXPECT_TRUE(gunzip(gz, &consumed) == input) << threads;
        EXPECT_EQ(consumed, gz.size());
        expectOneSoundMember(s, path, "mixed blocks on " + std::to_string(threads) + " threads");
    }
}

TEST(GzipWriterOptions, OneUsableCoreMeansOneThreadAtLevelOne) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first core this process may use rather than core 0, which a container or taskset
    // may have excluded.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    GzipWriter::Options pinned = GzipWriter::forThisMachine();
    // The full mask is put back before anything is checked, so a failed expectation cannot leave
    // later tests pinned to one core.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned.threads, 1u);
    EXPECT_EQ(pinned.level, 1);

    GzipWriter::Options free = GzipWriter::forThisMachine();
    // One thread per usable core up to four: two cores give 2, eight give 4.
    EXPECT_EQ(free.threads, std::min(4u, static_cast<unsigned>(CPU_COUNT(&all))));
    EXPECT_EQ(free.engine, GzipWriter::fastest());
}

}  // namespace
}  // namespace vesk::archive

/*
 * Reads archives back for tests, taking them from the feed while they are still being packed. The
 * packing call runs on the caller's thread and the reader on its own; they meet only in the feed,
 * and joining the reader makes its results safe to look at. Unpacking a gzip member is separate
 * and works on bytes already in memory.
 */
#include "archive_reader.hpp"

#include <zlib.h>

#include <stdexcept>

namespace vesk::testing {

// The thread starts inside the initializer list, so it must stay the last member declared:
// everything it touches is built before it runs.
FeedReader::FeedReader(pace::ArchiveFeed& feed, Take take)
    : take_(std::move(take)), feed_(feed), thread_([this] {
          std::string buffer(100000, '\0');
          for (;;) {
              auto n = feed_.readAt(length, buffer.data(), buffer.size());
              if (!n) {
                  error = n.error();
                  return;
              }
              // Zero bytes marks the end of the archive, not a pause.
              if (*n == 0) return;
              length += static_cast<std::int64_t>(*n);
              if (take_) {
                  take_(std::string_view(buffer.data(), *n));
              } else {
                  bytes.append(buffer.data(), *n);
              }
          }
      }) {}

FeedReader::~FeedReader() {
    join();
}

void FeedReader::join() {
    if (thread_.joinable()) thread_.join();
}

Packed packAndRead(const scan::FileList& files, archive::GzipWriter::Options how,
                   const std::function<void(std::int64_t)>& onPacked) {
    pace::ArchiveFeed feed({how.engine, how.level}, how.threads);
    FeedReader reader(feed);
    Packed out;
    out.size = archive::Pack(files, feed, how, onPacked);
    // Until the thread has ended it may still be appending to `bytes`.
    reader.join();
    out.bytes = std::move(reader.bytes);
    out.readError = reader.error;
    return out;
}

std::string gunzip(const std::string& gz, std::size_t* consumed) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib expect a gzip header and trailer.
    if (inflateInit2(&z, 16 + 15) != Z_OK) throw std::runtime_error("inflateInit2 failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    std::string out;
    char buf[65536];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    } while (rc == Z_OK);
    // What is left unread follows the member: 120 bytes given with 20 left over means a member of
    // 100.
    if (consumed) *consumed = gz.size() - z.avail_in;
    inflateEnd(&z);
    // Input cut short ends the loop with Z_BUF_ERROR, so it is reported here as well.
    if (rc != Z_STREAM_END)
        throw std::runtime_error("not one whole gzip member: " + std::to_string(rc));
    return out;
}

}  // namespace vesk::testing

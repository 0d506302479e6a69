#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scan/file.hpp"

namespace vesk::scan {

// The files chosen for upload, in the order they were added. A folder of a million files must
// not cost a million allocations: each relative path is kept once, in large shared blocks, next
// to a small fixed-size record, and the path to open a file by is only built when it is needed.
// Nothing already added ever moves, so the views a File holds stay valid until the list goes.
class FileList {
  public:
    // `root` is the scanned folder as it was given; "" or "." means the current folder.
    explicit FileList(std::string_view root);
    FileList() : FileList(std::string_view()) {}
    FileList(FileList&&) noexcept = default;
    FileList& operator=(FileList&&) noexcept = default;
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    void add(std::string_view rel, std::int64_t size, bool exec);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    File operator[](std::size_t i) const;
    // The sum of the files' sizes.
    std::int64_t totalSize() const { return total_; }

    // The path to open the file `rel` by, in this system's form: the scanned folder joined with
    // it. The second form reuses the caller's buffer.
    std::string abs(std::string_view rel) const;
    void abs(std::string_view rel, std::string& out) const;

    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = File;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = File;

        Iterator() = default;
        Iterator(const FileList* list, std::size_t i) : list_(list), i_(i) {}
        File operator*() const { return (*list_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++i_;
            return before;
        }
        bool operator==(const Iterator& other) const { return i_ == other.i_; }

      private:
        const FileList* list_ = nullptr;
        std::size_t i_ = 0;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, count_}; }

  private:
    // 24 bytes a file, whatever the length of its path.
    struct Record {
        const char* rel;
        std::int64_t size;
        std::uint32_t length;
        bool exec;
    };
    // Fixed-size blocks: growing never copies what is there, and never needs twice the room.
    static constexpr std::size_t kRecordsPerBlock = 4096;
    static constexpr std::size_t kTextBlock = 1024 * 1024;

    const char* keep(std::string_view text);

    std::string prefix_;  // what goes in front of a relative path to open it
    std::vector<std::unique_ptr<Record[]>> records_;
    std::vector<std::unique_ptr<char[]>> texts_;
    char* free_ = nullptr;  // the unused end of the last text block
    std::size_t freeLength_ = 0;
    std::size_t count_ = 0;
    std::int64_t total_ = 0;
};

}  // namespace vesk::scan

#pragma once
// The board's memory of deleted and dealt notices since start-up: token text ("B12E|B15E")
// for anyone who wants the list as text, and a hash set beside it so that a lookup stays
// O(1) however many marks a long session collects. Mark runs append on worker threads
// while rows are composed on the UI thread, so every operation takes the list's lock.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace velkor {

class MarkList {
  public:
    enum class Duplicates { Keep, Skip };

    explicit MarkList(Duplicates duplicates) : duplicates_(duplicates) {}
    MarkList(const MarkList&) = delete;
    MarkList& operator=(const MarkList&) = delete;

    // Appends the token of id ("B" + id + "E"), joined by "|". An empty id marks nothing.
    void Append(std::string_view id);
    // True when the token of id is on the list.
    bool Contains(std::string_view id) const;
    // The tokens joined by "|", in the order they were appended.
    std::string Text() const;
    // Number of tokens in the text (duplicates counted when they are kept).
    std::size_t TokenCount() const;

  private:
    const Duplicates duplicates_;
    mutable std::mutex mutex_;
    std::string text_;
    std::size_t count_ = 0;
    std::unordered_set<std::string> tokens_;
};

// The two lists the board keeps: deleted ids are appended as reported (a repeated report
// leaves a repeated token); dealt ids only once.
class BoardMarks {
  public:
    void AppendDeletedMark(std::string_view infoId) { deleted_.Append(infoId); }
    void AppendDealtMark(std::string_view infoId) { dealt_.Append(infoId); }
    bool IsDeleted(std::string_view infoId) const { return deleted_.Contains(infoId); }
    bool IsDealt(std::string_view infoId) const { return dealt_.Contains(infoId); }

    const MarkList& DeletedMarks() const { return deleted_; }
    const MarkList& DealtMarks() const { return dealt_; }

  private:
    MarkList deleted_{MarkList::Duplicates::Keep};
    MarkList dealt_{MarkList::Duplicates::Skip};
};

}  // namespace velkor

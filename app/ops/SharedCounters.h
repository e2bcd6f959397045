#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A fixed array of 64-bit counters in a file of the slot folder (see
// WorkSlots.h), mapped into every process that opens it, so that the
// persistent processes of a pool and the CGI runs of a host add to the same
// counts. Each addition is an atomic fetch_add on the mapped memory; the
// counts live as long as the file (a reboot that empties the folder starts
// them again from 0).
//
// The file begins with a header: a magic number, the layout's version and
// the number of counters. A file whose header or size does not match what
// the opener asks for is replaced by a fresh one (all counts 0): a program
// of another layout left it. Processes that still map the replaced file
// keep counting there, harmlessly.
//
// A file that shrinks while it is mapped (truncated by hand) never faults
// the process: the first counter touched past its end turns the whole
// mapping into memory of the process's own, where the counts go on
// unseen, and Intact says false from then on; so it does for a file found
// shorter than its layout.
class TSharedCounters {
public:
  // Opens, creating it (mode 0600) when missing, the file `name` in
  // `folder` for `count` counters of layout `version`; creates the folder
  // as TakeWorkSlot does. Raises std::runtime_error naming the folder when
  // the folder is not safe to count on (as TakeWorkSlot), and when the file
  // is a symbolic link, not a regular file of the process's user, or
  // cannot be created, sized or mapped.
  TSharedCounters(const std::string& folder, const std::string& name, std::uint64_t version, std::size_t count);
  TSharedCounters(TSharedCounters&& other) noexcept;
  TSharedCounters& operator=(TSharedCounters&&) = delete;
  TSharedCounters(const TSharedCounters&) = delete;
  TSharedCounters& operator=(const TSharedCounters&) = delete;
  // Unmaps the file; the counts stay in it.
  ~TSharedCounters();

  // Adds `amount` to counter `index` (ignored past Count()).
  void Add(std::size_t index, std::uint64_t amount = 1);
  // The counter's value now (0 past Count()).
  std::uint64_t Value(std::size_t index) const;
  std::size_t Count() const { return count_; }
  // Whether the counts still reach the file: it has kept its size, and no
  // touch past its end has cut the mapping loose.
  bool Intact() const;

private:
  std::uint64_t* counters_ = nullptr;
  void* mapped_ = nullptr;
  std::size_t bytes_ = 0;
  std::size_t count_ = 0;
  // The file, kept open to check its size.
  int fd_ = -1;
  // The slot of the mapping among those a fault past a file's end is
  // handled for; -1 for none.
  int guard_ = -1;
};
